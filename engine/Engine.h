#pragma once

#include "Chorus.h"
#include "Envelope.h"
#include "Memo.h"
#include "OnePole.h"
#include "Oscillator.h"
#include "Params.h"
#include "Svf.h"
#include "VectorMath.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace veltrane
{
// The whole voice: note logic, glide, two envelopes, LFO, oscillators, mixer,
// drive, filter, amplifier and stereo chorus. Frames are rendered in runs:
// each stage computes its values for every frame of the run before the next
// stage starts, so the costly functions are evaluated over whole arrays; every
// value is the one a frame-by-frame rendering computes from the same inputs.
// Used by one thread at a time; allocates only in prepare().
class Engine
{
public:
    static constexpr int numNotes = 128;
    static constexpr int maxRun = cellFrames; // frames per run; longer calls take several
    static constexpr double resetNote = 48.0;
    static constexpr std::uint32_t noiseSeed = 0x13579BDFu;

    double sampleRate = 48000.0;
    double phase1 = 0.0, phase2 = 0.0, subPhase = 0.0, lfoPhase = 0.0, chorusPhase = 0.0;
    double currentNote = resetNote;
    double targetNote = resetNote;
    double pitchBend = 0.0;
    double arpCountdown = 0.0;
    std::uint32_t noiseState = noiseSeed;
    bool sustainDown = false;
    bool keyDown[numNotes] = {};
    bool sustained[numNotes] = {};
    std::vector<int> heldNotes;
    int arpStep = 0;
    Envelope ampEnv;
    Envelope filterEnv;
    SvfState svf1;
    SvfState svf2;
    std::vector<double> delayLine;
    std::size_t delayWrite = 0;
    std::size_t silentLineFrames = 0; // frames since the line last took anything but a zero
    Params smoothed;
    bool reloadParams = true;
    // While every smoothed field rests: the targets they rest at, and the
    // frames of their run arrays that already hold their values (else 0).
    struct Resting
    {
        int frames = 0;
        float targets[9] {};
    } resting;
    bool arpActive = false;

    // Coefficients kept from the frames before: each is evaluated again only
    // when its inputs change, so the sound is bit for bit what evaluating all
    // of them in every frame gives, at a fraction of the cost while a note is
    // held steady.
    struct Coefficients
    {
        Memo<1> smoothing, glide;
        Memo<2> lfoStep, chorusStep, ratio1;
        Memo<4> ratio2;
        RunMemo pitchPower, cutoffPower, integratorGain;
    } coefficients;
    int cellOffset = 0;      // frames rendered since the current cell began
    chorus::TapRotation tapRotation; // the fast form's chorus sines

    void prepare(double newSampleRate);
    void reset() noexcept;

    // exact until set otherwise; see MathForm
    void setMathForm(MathForm form) noexcept;
    MathForm mathForm() const noexcept { return form; }

    // The run pipeline is compiled for each instruction set (EngineRun.cpp);
    // the widest this processor has runs unless another one is set, and the
    // fast form's math units follow the pipeline's set, so that a narrower
    // set renders what a processor that has only that set renders. A set
    // this processor lacks is not taken. Every set renders the exact form
    // bit for bit alike.
    void setInstructionSet(InstructionSet set) noexcept;
    InstructionSet instructionSet() const noexcept { return pipelineSet; }
    const RunFunctions& mathFunctions() const noexcept { return *math; }

    void noteOn(int note, int velocity) noexcept;
    void noteOff(int note) noexcept;
    void setSustain(bool down) noexcept;
    void allNotesOff() noexcept;
    void setPitchBend(double semitones) noexcept { pitchBend = semitones; }

    // Renders `frames` frames of one record into the two channels.
    void render(const Params& p, float* left, float* right, int frames) noexcept;
    void sample(const Params& p, float& left, float& right) noexcept { render(p, &left, &right, 1); }

    static double osc(double phase, double increment, int wave, double pulseWidth) noexcept
    {
        return veltrane::osc(phase, increment, wave, pulseWidth);
    }

private:
    // One value per frame of the run being rendered for everything that one
    // stage hands to a later one. Sized in prepare().
    struct RunArrays
    {
        // the smoothed fields
        std::vector<float> level1, level2, cutoff, res, mix, volume, pw, drive, chorus;
        std::vector<double> note, ampLevel, filterLevel, lfo, noise;
        std::vector<std::uint32_t> noiseState;
        std::vector<double> increment1, increment2, inverse1, inverse2, phase1, phase2, subPhase, width, osc1, osc2;
        std::vector<double> filterInput, gain, damping1, normaliser1, damping2, normaliser2;
        std::vector<SvfStep> step1, step2; // the fast form's state steps of the two stages
        std::vector<double> filterOutput, saturated;
        std::vector<double> chorusSines; // the left taps' angles, then the right taps'; then their sines

        void resize(std::size_t frames);
    } run;

    MathForm form = MathForm::exact;

    // The stages of one run, each instantiated once per instruction set, in
    // that set's own object.
    using RunPipeline = void (Engine::*)(const Params&, float*, float*, int) noexcept;
    InstructionSet pipelineSet = availableVectorSets().sets[0]->set;
    RunPipeline pipeline = pipelineFor(pipelineSet);
    const RunFunctions* math = &runFunctions(MathForm::exact);
    static RunPipeline pipelineFor(InstructionSet set) noexcept;

    template <InstructionSet set> void renderRun(const Params& p, float* left, float* right, int n) noexcept;
    template <InstructionSet set> void smoothRun(const Params& p, int n) noexcept;
    template <InstructionSet set> void controlRun(const Params& p, int n) noexcept;
    template <InstructionSet set> void lfoRun(const Params& p, int n) noexcept;
    template <InstructionSet set> void phaseRun(const Params& p, int n) noexcept;
    template <InstructionSet set> void oscillatorRun(const Params& p, int n) noexcept;
    template <InstructionSet set, typename Increments>
    void oscillatorWave(int wave, const double* phase, Increments increment, double* out, int n) noexcept;
    template <InstructionSet set, typename Increments>
    void voiceRun(const Params& p, Increments one, Increments two, Increments sub, int n) noexcept;
    template <InstructionSet set> void sineOscillator(const double* phase, double* out, int n) noexcept;
    template <InstructionSet set> void coefficientRun(const Params& p, int n) noexcept;
    template <InstructionSet set> void filterRun(const Params& p, int n, bool silent) noexcept;
    template <InstructionSet set>
    void outputRun(const Params& p, float* left, float* right, int n, bool silent) noexcept;

    void forgetCurves() noexcept;
    void forgetMathMemos() noexcept;
    void updateTarget(const Params& p) noexcept;
    void arpStepNote() noexcept;
    void releaseTail() noexcept;
    void retrigger() noexcept;
    void removeHeld(int note) noexcept;
};
} // namespace veltrane
