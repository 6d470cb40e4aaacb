// What DPF builds around our processor: an instrument with a MIDI input and a
// stereo output, one state (the processor's own saved state) and the
// transport's tempo for the arpeggiator. The URI comes from the build.
#pragma once

#define DISTRHO_PLUGIN_BRAND "Veltrane"
#define DISTRHO_PLUGIN_NAME "Veltrane"
#define DISTRHO_PLUGIN_URI VELTRANE_LV2_URI
#define DISTRHO_PLUGIN_CLAP_ID "dev.veltrane.veltrane"
#define DISTRHO_PLUGIN_CLAP_FEATURES "instrument", "synthesizer", "mono"
#define DISTRHO_PLUGIN_LV2_CATEGORY "lv2:InstrumentPlugin"

#define DISTRHO_PLUGIN_IS_SYNTH 1
#define DISTRHO_PLUGIN_NUM_INPUTS 0
#define DISTRHO_PLUGIN_NUM_OUTPUTS 2
#define DISTRHO_PLUGIN_IS_RT_SAFE 1
#define DISTRHO_PLUGIN_WANT_TIMEPOS 1

// The processor's saved state, as the other formats save it, is the one
// state. Read when saved, not kept by DPF between saves ("full state").
#define DISTRHO_PLUGIN_WANT_STATE 1
#define DISTRHO_PLUGIN_WANT_FULL_STATE 1
// 0.2.2's LV2 (JUCE's) stored the state as the property <URI>:StateString,
// and DPF names a state's property with this prefix and its key.
#define DISTRHO_PLUGIN_LV2_STATE_PREFIX VELTRANE_LV2_URI ":"

// The panel: the processor's own editor, drawn by JUCE in a window of its own
// inside the host's (DPF's external UI, without DPF's graphics). It reaches
// the processor directly, so it lives in the plug-in's binary, and an LV2
// host must offer it the instance (LV2's instance-access and data-access, as
// jalv and Ardour do). Its first size is the editor's, which a host may ask
// before opening it.
#include "editor/PanelLayout.h"
#define DISTRHO_PLUGIN_HAS_UI 1
#define DISTRHO_PLUGIN_HAS_EMBED_UI 1
#define DISTRHO_PLUGIN_HAS_EXTERNAL_UI 1
#define DISTRHO_PLUGIN_WANT_DIRECT_ACCESS 1
#define DISTRHO_UI_USER_RESIZABLE 1
#define DISTRHO_UI_DEFAULT_WIDTH panel::openingWidth
#define DISTRHO_UI_DEFAULT_HEIGHT panel::openingHeight

// The LV2's presets are the factory programs (a preset holds the program's
// state and its control values). DPF's CLAP has no programs, and would only
// wrap the state in a program number of its own.
#ifdef DISTRHO_PLUGIN_TARGET_LV2
#define DISTRHO_PLUGIN_WANT_PROGRAMS 1
#endif
