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

// The LV2's presets are the factory programs (a preset holds the program's
// state and its control values). DPF's CLAP has no programs, and would only
// wrap the state in a program number of its own.
#ifdef DISTRHO_PLUGIN_TARGET_LV2
#define DISTRHO_PLUGIN_WANT_PROGRAMS 1
#endif
