// Mutated saved states thrown at setStateInformation. Run under AddressSanitizer
// and UndefinedBehaviorSanitizer by `./dev sanitize` with 100000 inputs;
// VELTRANE_FUZZ_ITERATIONS sets the number (25000 by default).
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>

namespace
{
using Bytes = std::vector<char>;

Bytes saved(Processor& processor)
{
    juce::MemoryBlock data;
    processor.getStateInformation(data);
    const auto* begin = static_cast<const char*>(data.getData());
    return { begin, begin + data.getSize() };
}

std::string xmlText(const Bytes& state)
{
    return { state.begin() + 8, state.end() - 1 };
}

// Real saved states: defaults, an edited ROM program, one with foreign content.
std::vector<Bytes> seedStates()
{
    std::vector<Bytes> seeds;
    Processor processor;
    seeds.push_back(saved(processor));
    processor.setCurrentProgram(12);
    setPlain(processor, "cutoff", 1234.0f);
    setPlain(processor, "lfodest", 2.0f);
    seeds.push_back(saved(processor));
    processor.setCurrentProgram(50);
    editEveryParameter(processor);
    auto xml = juce::parseXML(juce::String(xmlText(saved(processor))));
    xml->setAttribute("author", "someone");
    xml->createNewChildElement("NOTE")->setAttribute("text", "kept");
    seeds.push_back(wrapXmlText(xml->toString(juce::XmlElement::TextFormat().singleLine()).toStdString()));
    return seeds;
}

// Pieces that steer the mutations into the parser's and the reader's corners.
const char* const tokens[] = {
    "nan", "-nan", "inf", "-inf", "1e39", "-1e39", "1e-45", "e99999999999", "e-00000000000099999999999",
    "99999999999", "-2147483648", "4294967303", "0x10", "romBlock", "PARAM", "value", "id", "cutoff", "wave1",
    "lfodest", "base64:value", "base64:romBlock", "veltranelab", "VeltraneLab", "\"", "'", "<", ">", "/>",
    "</VeltraneLab>", "<PARAM id=\"res\"/>", "<NOTE><NOTE><NOTE>", "&amp;", "&#0;", "&#xFFFFFF;",
    "&#99999999999;", "&#x80000000;", "<!--", "]]>", "<![CDATA[", "\xF0", "\xC3", "\xFF\xFE", " ", "=", "-", "",
};

class Mutator
{
public:
    explicit Mutator(std::uint32_t seed) : random(seed) {}

    std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(random()) % n; }
    char anyByte() { return static_cast<char>(random() & 0xff); }

    // Damage to the wrapped bytes: headers, lengths, truncation, noise.
    void mutateBytes(Bytes& b)
    {
        for (std::size_t n = 1 + below(4); n > 0; --n)
        {
            const std::size_t at = below(b.size());
            switch (below(7))
            {
            case 0: if (!b.empty()) b[at] = static_cast<char>(b[at] ^ (1 << below(8))); break;
            case 1: if (!b.empty()) b[at] = anyByte(); break;
            case 2: b.resize(below(b.size() + 1)); break;
            case 3: b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), 1 + below(16), anyByte()); break;
            case 4: b.erase(b.begin() + static_cast<std::ptrdiff_t>(at),
                            b.begin() + static_cast<std::ptrdiff_t>(std::min(b.size(), at + 1 + below(32)))); break;
            case 5: if (b.size() >= 8) for (std::size_t i = 4; i < 8; ++i) b[i] = anyByte(); break;
            default: for (std::size_t i = below(8); i > 0; --i) b.push_back(anyByte()); break;
            }
        }
    }

    // Damage to the XML inside an intact wrapper, which reaches the reader.
    void mutateText(std::string& t)
    {
        for (std::size_t n = 1 + below(3); n > 0; --n)
        {
            const std::size_t at = below(t.size());
            const std::string token = tokens[below(std::size(tokens))];
            switch (below(5))
            {
            case 0: t.replace(at, 1 + below(8), token); break;
            case 1: t.insert(at, token); break;
            case 2: t.erase(at, 1 + below(24)); break;
            case 3: if (!t.empty()) t[at] = anyByte(); break;
            default: t.insert(at, t.substr(below(t.size()), below(64))); break;
            }
        }
    }

private:
    std::mt19937 random;
};

int iterations()
{
    const char* text = std::getenv("VELTRANE_FUZZ_ITERATIONS");
    return text != nullptr ? std::atoi(text) : 25000;
}

// What a host could observe between two calls.
struct Observed
{
    std::vector<float> values;
    int program;
    juce::ValueTree tree;

    explicit Observed(Processor& p) : values(parameterValues(p)), program(p.getCurrentProgram()), tree(p.apvts.state) {}
};

// What any accepted state must show: the wrapper's magic number and a root
// tag name "VeltraneLab" in some letter case somewhere in its text.
bool looksLikeVeltraneState(const Bytes& input)
{
    const std::string magic = "\x56\x43\x32\x21";
    std::string text(input.begin(), input.end());
    if (text.compare(0, 4, magic) != 0)
        return false;
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return text.find("veltranelab") != std::string::npos;
}

void expectInRange(Processor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        const auto* ranged = static_cast<juce::RangedAudioParameter*>(parameter);
        const float value = processor.apvts.getRawParameterValue(ranged->paramID)->load();
        ASSERT_TRUE(std::isfinite(value)) << ranged->paramID;
        ASSERT_GE(value, ranged->getNormalisableRange().start) << ranged->paramID;
        ASSERT_LE(value, ranged->getNormalisableRange().end) << ranged->paramID;
    }
    ASSERT_GE(processor.getCurrentProgram(), 0);
    ASSERT_LT(processor.getCurrentProgram(), Processor::numPrograms);
}
} // namespace

// Only wrapped XML with our root tag can be accepted. Rejected data leaves
// everything as it was; accepted data leaves every parameter finite and in
// range and the program in 0..50, and what is then saved restores to the same
// values in another processor.
TEST(StateFuzz, MutatedSavedStatesAreRejectedWhollyOrAcceptedSafely)
{
    const auto seeds = seedStates();
    Mutator mutator(20261212);
    Processor processor;
    int accepted = 0;
    const int count = iterations();
    for (int i = 0; i < count; ++i)
    {
        const Bytes& seed = seeds[mutator.below(seeds.size())];
        Bytes input;
        if (mutator.below(2) == 0)
        {
            input = seed;
            mutator.mutateBytes(input);
        }
        else
        {
            auto text = xmlText(seed);
            mutator.mutateText(text);
            input = wrapXmlText(text);
        }

        // In a block of its own size, so that AddressSanitizer sees any read past it.
        const auto exact = std::make_unique<char[]>(input.size());
        std::copy(input.begin(), input.end(), exact.get());
        const Observed before(processor);
        processor.setStateInformation(exact.get(), static_cast<int>(input.size()));
        const bool replaced = processor.apvts.state != before.tree;
        ASSERT_TRUE(!replaced || looksLikeVeltraneState(input)) << "input " << i;
        if (!replaced)
        {
            ASSERT_EQ(parameterValues(processor), before.values) << "input " << i;
            ASSERT_EQ(processor.getCurrentProgram(), before.program) << "input " << i;
            continue;
        }
        ++accepted;
        expectInRange(processor);
        if (HasFatalFailure())
            FAIL() << "input " << i;
        if (accepted % 16 == 0)
        {
            const auto again = saved(processor);
            Processor other;
            other.setStateInformation(again.data(), static_cast<int>(again.size()));
            ASSERT_EQ(parameterValues(other), parameterValues(processor)) << "input " << i;
            ASSERT_EQ(other.getCurrentProgram(), processor.getCurrentProgram()) << "input " << i;
        }
    }
    // Both paths were exercised.
    EXPECT_GT(accepted, count / 20);
    EXPECT_LT(accepted, count - count / 20);
}

// Found by the LV2 fuzzer: JUCE's parser measured an entity of broken UTF-8
// leads by reading them one byte each, then stepped over them by four, far
// past the end of the text (AddressSanitizer reports the read). The text now
// ends at the break, so the program after it is never read; whole characters
// of any length still read.
TEST(StateFuzz, BrokenUtf8InsideTheDocumentIsNeverReadPastItsEnd)
{
    const struct
    {
        std::string attribute;
        int program;
    } cases[] = {
        { "&" + std::string(40, '\xF0') + ";", 0 },
        { "\xF0\x9F", 0 },
        { "\x80", 0 },
        { "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB9", 4 },
    };
    for (const auto& c : cases)
    {
        Bytes input = wrapXmlText("<VeltraneLab label=\"" + c.attribute + "\" romBlock=\"4\"/>");
        Processor processor;
        processor.setStateInformation(input.data(), static_cast<int>(input.size()));
        EXPECT_EQ(processor.getCurrentProgram(), c.program) << c.attribute;
    }
}

// A multi-byte UTF-8 lead as the very last byte of the data is read no
// further (AddressSanitizer reports any read beyond the data).
TEST(StateFuzz, Utf8LeadByteAtTheEndOfTheData)
{
    for (const char* tail : { "\xC3", "\xE2\x82", "\xF0", "\xFF" })
    {
        Bytes input = wrapXmlText(std::string("<VeltraneLab romBlock=\"4\"/>") + tail);
        input.pop_back(); // no terminating zero: the lead byte is the last byte
        auto exact = std::make_unique<char[]>(input.size());
        std::copy(input.begin(), input.end(), exact.get());
        Processor processor;
        processor.setStateInformation(exact.get(), static_cast<int>(input.size()));
        EXPECT_EQ(processor.getCurrentProgram(), 4) << "trailing bytes are ignored by the parser";
    }
}
