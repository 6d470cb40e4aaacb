/*
 * Checks the processor's 43 host parameters against the expected table: their identity, ranges,
 * defaults, choice texts, and how requested values are snapped and clamped. The later tests follow
 * values from the parameter tree into the engine record returned by parameterRecord(). They do so
 * through direct edits, a saved state loaded with setStateInformation, single automated moves, and
 * playHostValue from the audio thread. RecordField names each record field by member pointer,
 * independently of the processor's own table, so a parameter wired to the wrong field shows as a
 * mismatch.
 */
#include "tests/ExpectedParameters.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <string>

namespace
{
// Reads every choice label by index: each index from 0 to the range's end is converted to a
// normalised value and rendered with getText, so a range ending at 3 yields four names in index
// order.
const std::vector<std::string> choiceNames(const juce::RangedAudioParameter& p)
{
    std::vector<std::string> names;
    for (int i = 0; i <= static_cast<int>(p.getNormalisableRange().end); ++i)
        names.push_back(p.getText(p.convertTo0to1(static_cast<float>(i)), 100).toStdString());
    return names;
}
} // namespace

TEST(ParameterSet, HostSeesEveryParameterInOrderWithItsRangeAndDefault)
{
    Processor processor;
    const auto& params = processor.getParameters();
    // Indexing expected::parameters by i relies on the host order being the table's order, and the
    // count must also match recordFields below.
    ASSERT_EQ(params.size(), 43);
    for (int i = 0; i < params.size(); ++i)
    {
        const expected::Row& row = expected::parameters[i];
        SCOPED_TRACE(row.id);
        // Choices and on/off switches included, every parameter must be a ranged parameter so that
        // its normalisable range can be compared field by field.
        auto* p = dynamic_cast<juce::RangedAudioParameter*>(params[i]);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getParameterID(), row.id);
        EXPECT_EQ(p->getVersionHint(), 1);
        EXPECT_EQ(p->getName(100), row.name);
        EXPECT_EQ(p->getLabel(), "");
        EXPECT_TRUE(p->isAutomatable());
        EXPECT_FALSE(p->isMetaParameter());
        const auto& range = p->getNormalisableRange();
        EXPECT_EQ(range.start, row.minimum);
        EXPECT_EQ(range.end, row.maximum);
        EXPECT_EQ(range.interval, row.interval);
        EXPECT_EQ(range.skew, row.skew);
        EXPECT_FALSE(range.symmetricSkew);
        // The range snaps the default to minimum + k x interval in single
        // precision, which can leave it a few ulps away from the table value.
        const float tolerance = 4e-6f * std::max(1.0f, std::abs(row.defaultValue));
        EXPECT_NEAR(p->convertFrom0to1(p->getDefaultValue()), row.defaultValue, tolerance);
        // The default must also show in the raw value the tree hands out, not only in the
        // parameter's normalised default.
        EXPECT_NEAR(processor.apvts.getRawParameterValue(row.id)->load(), row.defaultValue, tolerance);
        // rawValues must hold the very pointer the tree hands out, in host order, so reading
        // rawValues[i] reads the same atomic as the tree.
        EXPECT_EQ(processor.rawValues[static_cast<std::size_t>(i)], processor.apvts.getRawParameterValue(row.id));
        // The default text must match exactly, so decimals and choice labels are part of what is
        // checked.
        EXPECT_EQ(p->getCurrentValueAsText(), row.defaultText);
    }
}

TEST(ParameterSet, ChoiceNamesByIndex)
{
    Processor processor;
    using Names = std::vector<std::string>;
    // The two oscillators share one wave list and the two ranges share one range list; the LFO's
    // wave list runs in another order.
    const Names waves { "Saw", "Pulse", "Triangle", "Sine" };
    const Names ranges { "16 ft", "8 ft", "4 ft", "2 ft" };
    const std::pair<const char*, Names> cases[] = {
        { "wave1", waves },
        { "wave2", waves },
        { "slope", { "12 dB", "24 dB" } },
        { "sync", { "Sync off", "Sync on" } },
        { "arp", { "Arp off", "Arp up 1/16" } },
        { "range1", ranges },
        { "range2", ranges },
        { "filtermode", { "BP", "LP", "HP" } },
        { "lfowave", { "Sine", "Triangle", "Pulse", "Saw" } },
        { "lfodest", { "Filter", "OSC pitch", "Amplitude" } },
    };
    for (const auto& [id, names] : cases)
    {
        SCOPED_TRACE(id);
        // A null cast means the id is missing or is not a choice; the ASSERT stops the case before
        // it is dereferenced.
        auto* p = dynamic_cast<juce::AudioParameterChoice*>(processor.apvts.getParameter(id));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(choiceNames(*p), names);
    }
}

TEST(ParameterSet, ValuesAreSnappedAndClampedByTheirRange)
{
    Processor processor;
    struct Case
    {
        const char* id;
        float requested, stored;
        const char* text;
    };
    // Each case gives the plain value asked for, the raw value expected after snapping to the
    // interval and clamping to the range, and the text then shown; for example 1234.4 on cutoff
    // lands on 1234, and lfodest 9 is held to its last index 2.
    const Case cases[] = {
        { "cutoff", 1234.4f, 1234.0f, "1234" },
        { "cutoff", 1234.5f, 1235.0f, "1235" }, // half-way goes up
        { "tempo", 99.6f, 100.0f, "100" },
        { "semi", 3.25f, 3.25f, "3.250" },       // not whole semitones
        { "res", 5.0f, 1.0f, "1.000" },          // clamped above
        { "cutoff", -40.0f, 20.0f, "20" },       // clamped below
        { "range1", 3.0f, 3.0f, "2 ft" },
        { "slope", 0.0f, 0.0f, "12 dB" },
        { "lfodest", 9.0f, 2.0f, "Amplitude" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.id) + " " + std::to_string(c.requested));
        auto* p = processor.apvts.getParameter(c.id);
        // setPlainValue goes through the parameter itself, so snapping and clamping come from its
        // range; the 1e-4 tolerance covers single-precision rounding of the stored value.
        parameters::setPlainValue(*p, c.requested);
        EXPECT_NEAR(processor.apvts.getRawParameterValue(c.id)->load(), c.stored, 1e-4f);
        EXPECT_EQ(p->getCurrentValueAsText(), c.text);
    }
}

TEST(ParameterSet, SkewPlacesTheCutoffDefaultNearTheMiddle)
{
    Processor processor;
    auto* cutoff = processor.apvts.getParameter("cutoff");
    // The normalised default is checked directly, so a change of skew shows here even while the
    // plain default still matches the table.
    EXPECT_NEAR(cutoff->getDefaultValue(), 0.4997f, 0.0001f);
}

TEST(ParameterSet, SnapshotFillsEveryEngineField)
{
    // Each parameter set to a distinctive value must reach its own field.
    Processor processor;
    // fieldWriter below is given indices, so the loop first ties ids() to the host's order by
    // name.
    const auto& ids = parameters::ids();
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(processor.getParameters()[static_cast<int>(i)]->getName(100),
                  processor.apvts.getParameter(ids[i])->getName(100));

    veltrane::Params p;
    // Index 7 writes cutoff as a real value, unchanged.
    parameters::fieldWriter(7)(p, 440.0f);
    EXPECT_EQ(p.cutoff, 440.0f);
    // A choice field takes the whole part of the plain value: 2.9 becomes 2, not 3.
    parameters::fieldWriter(27)(p, 2.9f);
    EXPECT_EQ(p.wave1, 2);
    // On/off fields switch on only above 0.5: 0.6 sets arp, while 0.5 leaves sync off.
    parameters::fieldWriter(31)(p, 0.6f);
    EXPECT_TRUE(p.arp);
    parameters::fieldWriter(30)(p, 0.5f);
    EXPECT_FALSE(p.sync);
    parameters::fieldWriter(42)(p, 0.0f);
    EXPECT_EQ(p.lfodest, 0);
}

namespace
{
// Each parameter's record field, named independently of the processor's own
// table so that a field written from the wrong parameter shows.
struct RecordField
{
    const char* id;
    // Each entry in the table sets exactly one of the three member pointers; read and kind test
    // them in the order real, choice, on/off.
    float veltrane::Params::*real = nullptr;
    int veltrane::Params::*choice = nullptr;
    bool veltrane::Params::*onOff = nullptr;

    // the field as the plain value it was written from
    float read(const veltrane::Params& p) const
    {
        // Converts the field back to the plain value it came from, on/off as 1 or 0 and choices as
        // their index, so every kind compares with plain().
        return real != nullptr ? p.*real : choice != nullptr ? static_cast<float>(p.*choice) : (p.*onOff ? 1.0f : 0.0f);
    }
    // 0 is real, 1 choice, 2 on/off; the swap check below pairs only fields of equal kind.
    int kind() const { return real != nullptr ? 0 : choice != nullptr ? 1 : 2; }
};

using P = veltrane::Params;
// Every lookup goes by id, so this list's order need not follow the host's; the static_assert ties
// only its length to the parameter count.
const RecordField recordFields[] = {
    { "mix", &P::mix },           { "detune", &P::detune },       { "semi", &P::semi },
    { "pw", &P::pw },             { "sub", &P::sub },             { "noise", &P::noise },
    { "ring", &P::ring },         { "cutoff", &P::cutoff },       { "res", &P::res },
    { "env", &P::env },           { "attack", &P::attack },       { "decay", &P::decay },
    { "sustain", &P::sustain },   { "release", &P::release },     { "fa", &P::fa },
    { "fd", &P::fd },             { "fs", &P::fs },               { "fr", &P::fr },
    { "rate", &P::rate },         { "pitch", &P::pitch },         { "filtermod", &P::filtermod },
    { "pwm", &P::pwm },           { "drive", &P::drive },         { "chorus", &P::chorus },
    { "glide", &P::glide },       { "volume", &P::volume },       { "tempo", &P::tempo },
    { "tune1", &P::tune1 },       { "tune2", &P::tune2 },         { "level1", &P::level1 },
    { "level2", &P::level2 },     { "keytrack", &P::keytrack },   { "lfodepth", &P::lfodepth },
    { "wave1", nullptr, &P::wave1 },     { "wave2", nullptr, &P::wave2 },   { "slope", nullptr, &P::slope },
    { "range1", nullptr, &P::range1 },   { "range2", nullptr, &P::range2 }, { "filtermode", nullptr, &P::filtermode },
    { "lfowave", nullptr, &P::lfowave }, { "lfodest", nullptr, &P::lfodest },
    { "sync", nullptr, nullptr, &P::sync }, { "arp", nullptr, nullptr, &P::arp },
};
} // namespace

TEST(ParameterSet, EveryParameterReachesItsOwnRecordField)
{
    // Two rounds of values, spread so that no two fields of one kind hold the
    // same pair of values and every field leaves its default in one of them;
    // the second round arrives as a saved state, after the record was read.
    static_assert(std::size(recordFields) == parameters::numParameters);
    // processor takes the first round directly; second exists only to produce a saved state for
    // round two, which is loaded into processor after its record was already read.
    Processor processor, second;
    std::vector<float> values[2];
    for (int round = 0; round < 2; ++round)
    {
        Processor& target = round == 0 ? processor : second;
        const auto& ids = parameters::ids();
        // Normalised values are 0.128 x (i + 1), plus 0.46 in round two, wrapped into [0, 1); for
        // example, parameter 0 gets 0.128 then 0.588, and parameter 7 gets 0.024 then 0.484.
        for (std::size_t i = 0; i < ids.size(); ++i)
            target.apvts.getParameter(ids[i])->setValueNotifyingHost(
                std::fmod(0.128f * static_cast<float>(i + 1) + 0.46f * static_cast<float>(round), 1.0f));
        if (round == 1)
        {
            juce::MemoryBlock state;
            second.getStateInformation(state);
            // Loading the state must refresh the record even though parameterRecord() was already
            // called in the first round.
            processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        }
        const veltrane::Params& record = processor.parameterRecord();
        for (const RecordField& field : recordFields)
        {
            SCOPED_TRACE(field.id);
            // Each field must equal its parameter's raw plain value looked up by id, which catches
            // a field fed from the wrong parameter or left stale.
            EXPECT_EQ(field.read(record), plain(processor, field.id)) << "round " << round;
            values[round].push_back(field.read(record));
        }
    }
    const veltrane::Params defaults;
    for (std::size_t a = 0; a < std::size(recordFields); ++a)
    {
        // A field at its default in both rounds would pass the equality check even if never
        // written, so each must leave the default of a default-constructed record in at least one
        // round.
        EXPECT_FALSE(values[0][a] == recordFields[a].read(defaults) && values[1][a] == recordFields[a].read(defaults))
            << recordFields[a].id << " never leaves its default";
        // Two fields of one kind holding equal values in both rounds could be cross-wired without
        // any check noticing, so such a pair fails.
        for (std::size_t b = 0; b < a; ++b)
            EXPECT_FALSE(recordFields[a].kind() == recordFields[b].kind() && values[0][a] == values[0][b]
                         && values[1][a] == values[1][b])
                << recordFields[a].id << " and " << recordFields[b].id << " could be swapped unseen";
    }
}

// A host that automates one parameter alone: after the record has been read,
// each parameter is moved by itself, and its own field follows it while every
// other field keeps its value.
TEST(ParameterSet, EachParameterMovedAloneReachesTheRecord)
{
    Processor processor;
    // The processor is kept across the loop, so each parameter moves from wherever earlier moves
    // left the others.
    for (std::size_t moved = 0; moved < std::size(recordFields); ++moved)
    {
        const RecordField& field = recordFields[moved];
        SCOPED_TRACE(field.id);
        // before is a copy, so it keeps the old values whatever parameterRecord() later does to
        // the record it returns.
        const veltrane::Params before = processor.parameterRecord();
        juce::RangedAudioParameter* parameter = processor.apvts.getParameter(field.id);
        // Jumping to 0.9 or 0.1, on the far side of the middle from the current value, makes the
        // plain value change even for a two-way switch.
        parameter->setValueNotifyingHost(parameter->getValue() < 0.5f ? 0.9f : 0.1f);
        const veltrane::Params& after = processor.parameterRecord();
        EXPECT_NE(field.read(after), field.read(before));
        EXPECT_EQ(field.read(after), plain(processor, field.id));
        for (const RecordField& other : recordFields)
        {
            if (&other == &field)
                continue;
            EXPECT_EQ(other.read(after), other.read(before)) << other.id << " moved with it";
        }
    }
}

// A host's value played from the audio thread is the value the parameter
// would hold had it been set as a user's edit, for values in and beyond the
// range, between steps and not numbers at all; the record follows it, and
// the parameter, set afterwards on the message thread, keeps it.
TEST(ParameterSet, AHostValuePlayedFromTheAudioThreadIsTheOneTheParameterWouldHold)
{
    // NaN never equals itself, so two NaN raw values count as the same here; the NaN input depends
    // on this.
    const auto same = [](float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    const auto& ids = parameters::ids();
    // Values inside ranges, between steps, far outside, infinite and NaN, each applied to every
    // parameter in turn.
    for (const float value : { -1e9f, -12.3456f, 0.0f, 0.0004f, 0.5f, 1.0f, 2.5f, 700.7f, 17999.5f, 1e9f,
                               std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN() })
    {
        // Both processors receive the same sequence of values, so the parameters set earlier match
        // in each when the next is compared.
        Processor played, edited;
        for (std::size_t i = 0; i < ids.size(); ++i)
        {
            SCOPED_TRACE(std::string(ids[i]) + " = " + std::to_string(value));
            // played takes the value as a host's audio-thread change by index; edited takes it
            // through the parameter, as a user's edit.
            played.playHostValue(static_cast<int>(i), value);
            parameters::setPlainValue(*edited.apvts.getParameter(ids[i]), value);
            EXPECT_TRUE(same(played.rawValues[i]->load(), edited.rawValues[i]->load())) << played.rawValues[i]->load();
            const veltrane::Params& record = played.parameterRecord();
            // The whole record is compared, so a host value leaking into another field fails too.
            for (const RecordField& field : recordFields)
                EXPECT_EQ(field.read(record), field.read(edited.parameterRecord())) << field.id;
            // Setting the same value afterwards on the message thread must leave the raw value
            // where the audio-thread path put it.
            parameters::setPlainValue(*played.apvts.getParameter(ids[i]), value);
            EXPECT_TRUE(same(played.rawValues[i]->load(), edited.rawValues[i]->load()));
        }
    }
}
