// What the panel (VeltraneUI.cpp) reaches of the plug-in it shows, through
// DPF's direct access to the plug-in's instance.
#pragma once

class Processor;

class PanelAccess
{
public:
    virtual Processor& panelProcessor() noexcept = 0;

    // Whether the parameter change under way is the host's own, an edit, a
    // saved state or a program reaching the parameters: the panel tells the
    // host of the user's edits, and sending the host's back would echo them.
    virtual bool applyingHostChanges() const noexcept = 0;

protected:
    ~PanelAccess() = default;
};
