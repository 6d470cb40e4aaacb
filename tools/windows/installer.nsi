; Veltrane's installer for Windows x64. tools/windows/make-installer.sh
; compiles it with makensis, defining:
;   TREE          the files, laid out as in the zip: VST3\, CLAP\, LV2\,
;                 Veltrane\ and LICENSE.txt
;   VERSION       the version shown and registered (0.2.2, 0.2.2+dirty)
;   FILE_VERSION  its four-number form, for the version resource
;   ICON          the installer's and the uninstaller's icon
;   FILE_LISTS    a generated .nsh with, for each folder F of TREE, the
;                 macros RemoveFiles_F (deletes exactly the files F holds,
;                 then its emptied folders) and ClearBundles_F (deletes the
;                 bundle folders F holds, whatever is in them)
;   OUTPUT        the installer to write
;
; Its command line, besides NSIS's own /S (silent) and /D=FOLDER (where the
; application goes, the last option):
;   /COMPONENTS=vst3,clap,lv2,app   installs only the components named
; An install that cannot go ahead says why (in /S on standard error, where
; the caller gives one), changes nothing, and exits with status 2.

Unicode true
; A 64-bit installer writes the 64-bit Program Files and registry view as its
; own, and it runs under a Wine without 32-bit support.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true
; A file that cannot be written stops the install, in /S too, instead of
; being skipped.
AllowSkipFiles off

!include MUI2.nsh
!include LogicLib.nsh
!include Sections.nsh
!include FileFunc.nsh
!include "${FILE_LISTS}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Veltrane"
!define SHORTCUT "$SMPROGRAMS\Veltrane.lnk"
; The player's manual goes with the application, in its folder.
!define MANUAL_SHORTCUT "$SMPROGRAMS\Veltrane manual.lnk"
!define WRITE_CHECK "veltrane-write-check.tmp"

Name "Veltrane ${VERSION}"
OutFile "${OUTPUT}"
InstallDir "$PROGRAMFILES64\Veltrane"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" InstallLocation
BrandingText "Veltrane ${VERSION}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
; The GPL asks no one to accept it before using the program: the page shows
; the terms, and Next goes on.
!define MUI_LICENSEPAGE_TEXT_TOP "Veltrane is free software under the GNU General Public License, version 3 or later."
!define MUI_LICENSEPAGE_TEXT_BOTTOM "You need not accept this licence to install or use Veltrane: it sets the terms for copying, changing and passing it on."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${TREE}/LICENSE.txt"
!insertmacro MUI_PAGE_COMPONENTS
!define MUI_DIRECTORYPAGE_TEXT_TOP "The application, its command-line tools and the uninstaller go in this folder. The plug-ins go where every host looks for them: VST3, CLAP and LV2 in $COMMONFILES64."
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE English

VIProductVersion ${FILE_VERSION}
VIFileVersion ${FILE_VERSION}
VIAddVersionKey /LANG=${LANG_ENGLISH} ProductName "Veltrane"
VIAddVersionKey /LANG=${LANG_ENGLISH} ProductVersion "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} CompanyName "Veltrane"
VIAddVersionKey /LANG=${LANG_ENGLISH} FileDescription "Veltrane ${VERSION} Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} FileVersion "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} LegalCopyright "GNU General Public License, version 3 or later"

; Each component: the name /COMPONENTS= takes, its folder in TREE, where that
; folder's contents go, and its title on the components page.
!macro COMPONENTS DO
    !insertmacro ${DO} vst3 VST3 "$COMMONFILES64\VST3" "VST3 plug-in"
    !insertmacro ${DO} clap CLAP "$COMMONFILES64\CLAP" "CLAP plug-in"
    !insertmacro ${DO} lv2 LV2 "$COMMONFILES64\LV2" "LV2 plug-in"
    !insertmacro ${DO} app Veltrane "$INSTDIR" "Application and command-line tools"
!macroend

; Inserts the macro ACTION once for each comma-separated word of LIST, with
; the word in $R1 (uses $R2 and $R3). An empty LIST is one empty word.
!macro ForEachWord LIST ACTION
    StrCpy $R1 ""
    StrCpy $R2 0
    ${Do}
        StrCpy $R3 "${LIST}" 1 $R2
        IntOp $R2 $R2 + 1
        ${If} $R3 == ","
        ${OrIf} $R3 == ""
            !insertmacro ${ACTION}
            StrCpy $R1 ""
        ${Else}
            StrCpy $R1 "$R1$R3"
        ${EndIf}
    ${LoopUntil} $R3 == ""
!macroend

!macro Fail MESSAGE
    Push "${MESSAGE}"
    Call Fail
!macroend

; Before anything is changed: every folder the install writes must take a
; file, and the installed Veltrane goes first, by its own uninstaller.
Section "-Prepare" section_prepare
    Call CheckWritable
    Call RemovePrevious
    SetOutPath "$INSTDIR"
    File "${TREE}/LICENSE.txt"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    ; Registered before the components are copied, so that whatever happens
    ; during the copy can be uninstalled.
    Call Register
SectionEnd

!macro ComponentSection NAME FOLDER ROOT TITLE
    Section "${TITLE}" section_${NAME}
        SetOutPath "${ROOT}"
        File /r "${TREE}/${FOLDER}/*"
        !if ${NAME} == app
            CreateShortcut "${SHORTCUT}" "$INSTDIR\Veltrane.exe"
            CreateShortcut "${MANUAL_SHORTCUT}" "$INSTDIR\manual\index.html"
        !endif
    SectionEnd
!macroend
!insertmacro COMPONENTS ComponentSection

!macro UnselectComponent NAME FOLDER ROOT TITLE
    !insertmacro UnselectSection ${section_${NAME}}
!macroend

!macro SelectIfNamed NAME FOLDER ROOT TITLE
    ${If} $R1 == ${NAME}
        !insertmacro SelectSection ${section_${NAME}}
        StrCpy $R4 1
    ${EndIf}
!macroend

!macro SelectNamedComponent
    StrCpy $R4 0
    !insertmacro COMPONENTS SelectIfNamed
    ${If} $R4 == 0
        !insertmacro Fail "Veltrane has no component named '$R1' (in /COMPONENTS=): the components are vst3, clap, lv2 and app. Nothing was changed."
    ${EndIf}
!macroend

Function .onInit
    SetRegView 64
    SetShellVarContext all
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/COMPONENTS=" $R0
    ${IfNot} ${Errors}
        !insertmacro COMPONENTS UnselectComponent
        !insertmacro ForEachWord $R0 SelectNamedComponent
    ${EndIf}
FunctionEnd

; The message is shown (in /S, written to standard error instead), and the
; installer stops with status 2.
Function Fail
    Exch $0
    ${If} ${Silent}
        System::Call 'kernel32::GetStdHandle(i -12) p .r1'
        StrCpy $0 "$0$\r$\n"
        StrLen $2 $0
        System::Call 'kernel32::WriteFile(p r1, m r0, i r2, *i .r3, p 0)'
    ${EndIf}
    MessageBox MB_OK|MB_ICONSTOP "$0" /SD IDOK
    SetErrorLevel 2
    Quit
FunctionEnd

!macro CheckIfSelected NAME FOLDER ROOT TITLE
    ${If} ${SectionIsSelected} ${section_${NAME}}
        Push "${ROOT}"
        Call CheckFolder
    ${EndIf}
!macroend

Function CheckWritable
    Push "$INSTDIR"
    Call CheckFolder
    !insertmacro COMPONENTS CheckIfSelected
    ${If} ${SectionIsSelected} ${section_app}
        Push "$SMPROGRAMS"
        Call CheckFolder
    ${EndIf}
FunctionEnd

; Writes a file into the folder on the stack and deletes it again, making
; the folder for the check alone where it is missing; fails the install when
; that cannot be done.
Function CheckFolder
    Exch $0
    Push $1
    Push $2
    StrCpy $2 ""
    ClearErrors
    ${IfNot} ${FileExists} "$0\*.*"
        CreateDirectory "$0"
        StrCpy $2 made
    ${EndIf}
    FileOpen $1 "$0\${WRITE_CHECK}" w
    ${If} ${Errors}
        ${If} $2 == made
            RMDir "$0"
        ${EndIf}
        !insertmacro Fail "Veltrane cannot be installed: the folder $0 cannot be written. Run the installer as an administrator, or make that folder writable. Nothing was changed."
    ${EndIf}
    FileClose $1
    Delete "$0\${WRITE_CHECK}"
    ${If} $2 == made
        RMDir "$0"
    ${EndIf}
    Pop $2
    Pop $1
    Pop $0
FunctionEnd

!macro ClearIfSelected NAME FOLDER ROOT TITLE
    ${If} ${SectionIsSelected} ${section_${NAME}}
        !insertmacro ClearBundles_${FOLDER} "${ROOT}"
    ${EndIf}
!macroend

; The installed Veltrane's uninstaller removes what that version installed
; (files this version no longer has included); bundles of ours put there by
; hand go too, so that nothing stale is left inside them.
Function RemovePrevious
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" InstallLocation
    ${If} $0 != ""
    ${AndIf} ${FileExists} "$0\uninstall.exe"
        ClearErrors
        ExecWait '"$0\uninstall.exe" /S _?=$0' $1
        ${If} ${Errors}
        ${OrIf} $1 != 0
            !insertmacro Fail "The installed Veltrane (in $0) could not be removed: its uninstaller failed. Uninstall it, then run this installer again."
        ${EndIf}
        Delete "$0\uninstall.exe"
        RMDir "$0"
    ${EndIf}
    !insertmacro COMPONENTS ClearIfSelected
FunctionEnd

!macro AppendIfSelected NAME FOLDER ROOT TITLE
    ${If} ${SectionIsSelected} ${section_${NAME}}
        StrCpy $0 "$0,${NAME}"
        SectionGetSize ${section_${NAME}} $2
        IntOp $1 $1 + $2
    ${EndIf}
!macroend

Function Register
    StrCpy $0 ""
    SectionGetSize ${section_prepare} $1
    !insertmacro COMPONENTS AppendIfSelected
    StrCpy $0 $0 "" 1
    WriteRegStr HKLM "${UNINSTALL_KEY}" DisplayName "Veltrane"
    WriteRegStr HKLM "${UNINSTALL_KEY}" DisplayVersion "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" Publisher "Veltrane"
    WriteRegStr HKLM "${UNINSTALL_KEY}" UninstallString '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" QuietUninstallString '"$INSTDIR\uninstall.exe" /S'
    WriteRegStr HKLM "${UNINSTALL_KEY}" InstallLocation "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" DisplayIcon "$INSTDIR\uninstall.exe,0"
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" NoModify 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" NoRepair 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" EstimatedSize $1
    ; What the uninstaller removes.
    WriteRegStr HKLM "${UNINSTALL_KEY}" Components $0
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

!macro RemoveIfNamed NAME FOLDER ROOT TITLE
    ${If} $R1 == ${NAME}
        !insertmacro RemoveFiles_${FOLDER} "${ROOT}"
        !if ${NAME} == app
            Delete "${SHORTCUT}"
            Delete "${MANUAL_SHORTCUT}"
        !endif
    ${EndIf}
!macroend

!macro RemoveNamedComponent
    !insertmacro COMPONENTS RemoveIfNamed
!macroend

; Removes exactly what the install wrote: the files of the components it
; recorded, the folders they emptied, and its own entry.
Section Uninstall
    ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" Components
    !insertmacro ForEachWord $R0 RemoveNamedComponent
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
