/*
 * Handles note events, sustain and the arpeggiator, sets up and clears the engine's state, chooses
 * the run pipeline and math units, and splits each render call into runs. Key presses are kept in
 * heldNotes in press order, and the newest one sets targetNote. prepare() must come before
 * render(), which writes silence while the delay line is still empty. Changing the instruction set
 * or math form clears the kept coefficients, so values are never mixed across units.
 */
#include "Engine.h"

#include "Arpeggiator.h"

#include <algorithm>
#include <type_traits>

namespace veltrane
{
namespace
{
bool validNote(int note) noexcept { return note >= 0 && note < Engine::numNotes; }

// Calls `f` with each set of the list as a compile-time constant.
template <auto... sets, typename F>
void forEachSet(SetList<sets...>, F&& f)
{
    (f(std::integral_constant<decltype(sets), sets> {}), ...);
}
} // namespace

void Engine::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    // The line holds 0.08 s plus 4 frames, for example 3840 + 4 = 3844 samples at 48000 Hz.
    delayLine.assign(static_cast<std::size_t>(newSampleRate * 0.08) + 4, 0.0);
    // Reserving here keeps noteOn's push_back from allocating, since removeHeld keeps each note at
    // most once.
    if (heldNotes.capacity() < numNotes)
        heldNotes.reserve(numNotes);
    // render never passes more than cellFrames frames to a run, and cellFrames equals maxRun.
    run.resize(maxRun);
    reset();
}

void Engine::reset() noexcept
{
    phase1 = phase2 = subPhase = lfoPhase = chorusPhase = 0.0;
    // currentNote is reset too, so no glide starts from the previous note.
    currentNote = targetNote = resetNote;
    pitchBend = 0.0;
    arpCountdown = 0.0;
    ampEnv.reset();
    filterEnv.reset();
    std::fill(std::begin(keyDown), std::end(keyDown), false);
    std::fill(std::begin(sustained), std::end(sustained), false);
    svf1.reset();
    svf2.reset();
    heldNotes.clear();
    sustainDown = false;
    // The next run copies the params into smoothed instead of smoothing toward them from stale
    // values.
    reloadParams = true;
    arpActive = false;
    delayWrite = 0;
    std::fill(delayLine.begin(), delayLine.end(), 0.0);
    // Counting the whole line as silent lets the fast form skip the output stage until sound
    // arrives.
    silentLineFrames = delayLine.size();
    cellOffset = 0;
    tapRotation.forget();
}

//==============================================================================
void Engine::retrigger() noexcept
{
    // Only the stage changes; the level is left as it is.
    ampEnv.stage = Envelope::Attack;
    filterEnv.stage = Envelope::Attack;
}

void Engine::removeHeld(int note) noexcept
{
    heldNotes.erase(std::remove(heldNotes.begin(), heldNotes.end(), note), heldNotes.end());
}

// After a release: return to the newest key still held, or release both
// envelopes when none is left.
void Engine::releaseTail() noexcept
{
    if (!heldNotes.empty())
    {
        targetNote = heldNotes.back();
        return;
    }
    for (Envelope* e : { &ampEnv, &filterEnv })
        if (e->stage != Envelope::Idle)
            e->stage = Envelope::Release;
}

void Engine::noteOn(int note, int velocity) noexcept
{
    if (!validNote(note))
        return;
    if (velocity == 0)
    {
        noteOff(note);
        return;
    }
    keyDown[note] = true;
    sustained[note] = false;
    // Removing first moves a re-pressed key to the newest place instead of listing it twice.
    removeHeld(note);
    heldNotes.push_back(note); // never beyond the 128 reserved in prepare()
    targetNote = note;
    retrigger();
}

void Engine::noteOff(int note) noexcept
{
    if (!validNote(note))
        return;
    keyDown[note] = false;
    // Under sustain the note stays in heldNotes, so the pitch and the envelopes keep going until
    // the pedal lifts.
    if (sustainDown)
    {
        sustained[note] = true;
        return;
    }
    removeHeld(note);
    releaseTail();
}

void Engine::setSustain(bool down) noexcept
{
    sustainDown = down;
    if (down)
        return;
    // Only sustained notes whose keys are up are dropped; a key pressed again keeps its place.
    for (int note = 0; note < numNotes; ++note)
    {
        if (sustained[note] && !keyDown[note])
        {
            removeHeld(note);
            sustained[note] = false;
        }
    }
    releaseTail();
}

void Engine::allNotesOff() noexcept
{
    std::fill(std::begin(keyDown), std::end(keyDown), false);
    std::fill(std::begin(sustained), std::end(sustained), false);
    heldNotes.clear();
    for (Envelope* e : { &ampEnv, &filterEnv })
        if (e->stage != Envelope::Idle)
            e->stage = Envelope::Release;
}

//==============================================================================
// The arpeggiator plays the held keys in ascending order, one per sixteenth
// note; the fractional part of the step length carries over.
void Engine::arpStepNote() noexcept
{
    // heldNotes is in press order, so it is sorted again at each step: held 64, 60, 67 play 60,
    // 64, 67, 60 over steps 0 to 3.
    int sorted[numNotes];
    const auto count = static_cast<unsigned>(heldNotes.size());
    std::copy(heldNotes.begin(), heldNotes.end(), sorted);
    std::sort(sorted, sorted + count);
    const auto n = static_cast<unsigned>(arpStep);
    arpStep = static_cast<int>(n + 1u);
    // count is never 0 here, because updateTarget returns early while no key is held.
    targetNote = sorted[n % count];
    retrigger();
}

void Engine::updateTarget(const Params& p) noexcept
{
    if (!p.arp)
    {
        arpActive = false;
        if (!heldNotes.empty())
            targetNote = heldNotes.back();
        return;
    }
    if (!arpActive)
    {
        // A newly started arpeggiator steps on its first frame, from the lowest note.
        arpCountdown = 0.0;
        arpStep = 0;
    }
    arpActive = true;
    if (heldNotes.empty())
        return;
    // The countdown loses one per frame and keeps the remainder: with a length of 2.5, steps fall
    // on frames 1, 3, 5, 8, 10.
    arpCountdown -= 1.0;
    if (arpCountdown > 0.0)
        return;
    arpStepNote();
    arpCountdown += arpStepLength(p.tempo, sampleRate);
}

//==============================================================================
void Engine::RunArrays::resize(std::size_t frames)
{
    for (auto* values : { &level1, &level2, &cutoff, &res, &mix, &volume, &pw, &drive, &chorus })
        values->assign(frames, 0.0f);
    for (auto* values : { &note, &ampLevel, &filterLevel, &lfo, &noise, &increment1, &increment2, &inverse1, &inverse2, &phase1, &phase2,
                          &subPhase, &width, &osc1, &osc2, &filterInput, &gain, &damping1, &normaliser1, &damping2,
                          &normaliser2, &filterOutput, &saturated })
        values->assign(frames, 0.0);
    noiseState.assign(frames, 0u);
    chorusSines.assign(2 * frames, 0.0);
    step1.assign(frames, SvfStep {});
    step2.assign(frames, SvfStep {});
}

Engine::RunPipeline Engine::pipelineFor(InstructionSet set) noexcept
{
    // Baseline is the fallback; a matching wider set in WiderSets replaces it.
    RunPipeline pipeline = &Engine::renderRun<InstructionSet::baseline>;
    forEachSet(WiderSets {}, [&](auto wider) {
        if (set == wider)
            pipeline = &Engine::renderRun<decltype(wider)::value>;
    });
    return pipeline;
}

void Engine::setInstructionSet(InstructionSet set) noexcept
{
    // the fast form's units for the set, which also says whether this processor has it
    const RunFunctions& functions = runFunctions(MathForm::fast, set);
    // runFunctions reports a different set when this processor lacks the one asked for, and then
    // nothing changes.
    if (functions.set != set)
        return;
    pipelineSet = set;
    pipeline = pipelineFor(set);
    math = &runFunctions(form, set);
    forgetMathMemos();
}

void Engine::setMathForm(MathForm newForm) noexcept
{
    form = newForm;
    math = &runFunctions(newForm, pipelineSet);
    forgetMathMemos();
}

// Values kept from the math units in use, which another unit may round apart.
void Engine::forgetMathMemos() noexcept
{
    for (RunMemo* memo : { &coefficients.pitchPower, &coefficients.cutoffPower, &coefficients.integratorGain })
        memo->forget();
    forgetCurves();
}

void Engine::forgetCurves() noexcept
{
    for (Envelope* e : { &ampEnv, &filterEnv })
        e->curve.forget();
    tapRotation.forget();
}

void Engine::render(const Params& p, float* left, float* right, int frames) noexcept
{
    // The line is empty only before prepare(); the output is silence.
    if (delayLine.empty())
    {
        std::fill_n(left, std::max(frames, 0), 0.0f);
        std::fill_n(right, std::max(frames, 0), 0.0f);
        return;
    }
    // runs end at the cells' boundaries, wherever the calls end
    for (int done = 0, n = 0; done < frames; done += n)
    {
        // With cells of C frames and cellOffset at C - 4, a 10-frame call renders 4 frames and
        // then 6, leaving cellOffset at 6.
        n = std::min(frames - done, cellFrames - cellOffset);
        (this->*pipeline)(p, left + done, right + done, n);
        cellOffset = (cellOffset + n) % cellFrames;
    }
}
} // namespace veltrane
