// What a host reads of the built LV2 before it loads a line of its code: the
// bundle's Turtle, through lilv as hosts read it. Each parameter's control
// input must sit at its place in host order with the processor's own
// symbol, name, range and default, and carry the properties hosts choose a
// widget by (whole numbers, a switch, a list of choices, a logarithmic knob)
// and its unit; the presets must be the programs, and a host must need to
// offer no feature beyond the two DPF cannot do without.
#include "tests/ExpectedParameters.h"

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/units/units.h>
#include <lv2/urid/urid.h>

#include <cstdio>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
// The unit hosts show beside each parameter's value; a parameter not here has none.
const std::map<std::string, const char*> unitsById = {
    { "cutoff", LV2_UNITS__hz }, { "rate", LV2_UNITS__hz },
    { "attack", LV2_UNITS__s }, { "decay", LV2_UNITS__s }, { "release", LV2_UNITS__s }, { "fa", LV2_UNITS__s },
    { "fd", LV2_UNITS__s }, { "fr", LV2_UNITS__s }, { "glide", LV2_UNITS__s },
    { "detune", LV2_UNITS__cent },
    { "semi", LV2_UNITS__semitone12TET }, { "pitch", LV2_UNITS__semitone12TET },
    { "tune1", LV2_UNITS__semitone12TET }, { "tune2", LV2_UNITS__semitone12TET },
    { "env", LV2_UNITS__oct }, { "filtermod", LV2_UNITS__oct },
    { "tempo", LV2_UNITS__bpm },
};

// The audio outputs and the two atom ports come before the parameters.
constexpr unsigned firstParameterPort = 4;

// The bundle, read once for every test.
class Lv2Bundle
{
public:
    Lv2Bundle()
    {
        auto* path = lilv_new_file_uri(world, nullptr, VELTRANE_LV2_BUNDLE "/");
        lilv_world_load_bundle(world, path);
        lilv_node_free(path);
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri(VELTRANE_LV2_URI));
    }
    ~Lv2Bundle()
    {
        for (auto* made : nodes)
            lilv_node_free(made);
        lilv_world_free(world);
    }

    // A node that lives as long as the bundle.
    const LilvNode* uri(const char* text) { return nodes.emplace_back(lilv_new_uri(world, text)); }

    bool hasProperty(const LilvPort* port, const char* property)
    {
        return lilv_port_has_property(plugin, port, uri(property));
    }

    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;

private:
    std::vector<LilvNode*> nodes;
};

Lv2Bundle& bundle()
{
    static Lv2Bundle read;
    return read;
}

std::set<std::string> urisOf(const LilvNodes* nodes)
{
    std::set<std::string> uris;
    LILV_FOREACH(nodes, i, nodes)
        uris.insert(lilv_node_as_uri(lilv_nodes_get(nodes, i)));
    return uris;
}

class Lv2Parameter : public testing::TestWithParam<std::size_t>
{
};

TEST_P(Lv2Parameter, ControlInputAsTheTableDescribesIt)
{
    const auto& row = expected::parameters[GetParam()];
    auto& lv2 = bundle();
    ASSERT_NE(lv2.plugin, nullptr) << VELTRANE_LV2_URI " is not in " VELTRANE_LV2_BUNDLE;
    const auto index = firstParameterPort + static_cast<unsigned>(GetParam());
    const auto* port = lilv_plugin_get_port_by_index(lv2.plugin, index);
    ASSERT_NE(port, nullptr) << "no port " << index;
    EXPECT_TRUE(lilv_port_is_a(lv2.plugin, port, lv2.uri(LV2_CORE__InputPort)));
    EXPECT_TRUE(lilv_port_is_a(lv2.plugin, port, lv2.uri(LV2_CORE__ControlPort)));
    EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(lv2.plugin, port)), row.id);
    auto* name = lilv_port_get_name(lv2.plugin, port);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(lilv_node_as_string(name), row.name);
    lilv_node_free(name);

    LilvNode *defaultValue = nullptr, *minimum = nullptr, *maximum = nullptr;
    lilv_port_get_range(lv2.plugin, port, &defaultValue, &minimum, &maximum);
    ASSERT_TRUE(defaultValue != nullptr && minimum != nullptr && maximum != nullptr);
    EXPECT_EQ(lilv_node_as_float(minimum), row.minimum);
    EXPECT_EQ(lilv_node_as_float(maximum), row.maximum);
    EXPECT_EQ(lilv_node_as_float(defaultValue), row.defaultValue);
    for (auto* node : { defaultValue, minimum, maximum })
        lilv_node_free(node);

    // As the host tests tell a list of choices from a knob.
    const bool isChoice = row.interval == 1 && row.maximum <= 3;
    const bool isSwitch = std::string(row.id) == "sync" || std::string(row.id) == "arp";
    EXPECT_EQ(lv2.hasProperty(port, LV2_CORE__integer), isChoice);
    EXPECT_EQ(lv2.hasProperty(port, LV2_CORE__toggled), isSwitch);
    EXPECT_EQ(lv2.hasProperty(port, LV2_CORE__enumeration), isChoice);
    EXPECT_EQ(lv2.hasProperty(port, LV2_PORT_PROPS__logarithmic), row.skew < 1 && row.minimum > 0);

    // A list of choices names each of its values, 0 to the last, once.
    auto* points = lilv_port_get_scale_points(lv2.plugin, port);
    std::multimap<float, std::string> labelsByValue;
    LILV_FOREACH(scale_points, i, points)
    {
        const auto* point = lilv_scale_points_get(points, i);
        labelsByValue.emplace(lilv_node_as_float(lilv_scale_point_get_value(point)), lilv_node_as_string(lilv_scale_point_get_label(point)));
    }
    lilv_scale_points_free(points);
    std::vector<float> values, choices;
    for (const auto& point : labelsByValue)
        values.push_back(point.first);
    for (int choice = 0; isChoice && choice <= static_cast<int>(row.maximum); ++choice)
        choices.push_back(static_cast<float>(choice));
    EXPECT_EQ(values, choices);
    if (isChoice)
    {
        const auto atDefault = labelsByValue.find(row.defaultValue);
        ASSERT_NE(atDefault, labelsByValue.end());
        EXPECT_EQ(atDefault->second, row.defaultText);
    }

    auto* unit = lilv_port_get(lv2.plugin, port, lv2.uri(LV2_UNITS__unit));
    const auto expectedUnit = unitsById.find(row.id);
    if (expectedUnit == unitsById.end())
        EXPECT_EQ(unit, nullptr) << "a unit where there is none: " << lilv_node_as_string(unit);
    else
    {
        ASSERT_NE(unit, nullptr) << "no unit";
        EXPECT_STREQ(lilv_node_as_string(unit), expectedUnit->second);
    }
    lilv_node_free(unit);
}

INSTANTIATE_TEST_SUITE_P(HostOrder, Lv2Parameter, testing::Range<std::size_t>(0, std::size(expected::parameters)),
                         [](const testing::TestParamInfo<std::size_t>& row) { return std::string(expected::parameters[row.param].id); });

TEST(Lv2Description, TheUnitTableNamesOnlyParameters)
{
    std::set<std::string> ids;
    for (const auto& row : expected::parameters)
        ids.insert(row.id);
    for (const auto& [id, unit] : unitsById)
        EXPECT_EQ(ids.count(id), 1u) << id << " is no parameter";
}

TEST(Lv2Description, OneControlInputForEachParameterAndNoOther)
{
    auto& lv2 = bundle();
    ASSERT_NE(lv2.plugin, nullptr);
    EXPECT_EQ(lilv_plugin_get_num_ports_of_class(lv2.plugin, lv2.uri(LV2_CORE__ControlPort), nullptr), std::size(expected::parameters));
    EXPECT_EQ(lilv_plugin_get_num_ports(lv2.plugin), firstParameterPort + std::size(expected::parameters));
}

TEST(Lv2Description, ThePresetsAreThePrograms)
{
    auto& lv2 = bundle();
    ASSERT_NE(lv2.plugin, nullptr);
    std::vector<std::string> programNames { "Research Init" };
    for (int block = 0; block < 50; ++block)
    {
        char name[32];
        std::snprintf(name, sizeof name, "ROM block %02d (approx.)", block);
        programNames.push_back(name);
    }
    // The presets' URIs number them in program order.
    std::map<std::string, std::string> labelsByUri;
    auto* presets = lilv_plugin_get_related(lv2.plugin, lv2.uri(LV2_PRESETS__Preset));
    LILV_FOREACH(nodes, i, presets)
    {
        const auto* preset = lilv_nodes_get(presets, i);
        auto* label = lilv_world_get(lv2.world, preset, lv2.uri(LILV_NS_RDFS "label"), nullptr);
        labelsByUri[lilv_node_as_uri(preset)] = label != nullptr ? lilv_node_as_string(label) : "(no label)";
        lilv_node_free(label);
    }
    lilv_nodes_free(presets);
    std::vector<std::string> labels;
    for (const auto& [uri, label] : labelsByUri)
        labels.push_back(label);
    EXPECT_EQ(labels, programNames);
}

TEST(Lv2Description, AHostNeedsToOfferOnlyTheUridMapAndOptions)
{
    auto& lv2 = bundle();
    ASSERT_NE(lv2.plugin, nullptr);
    auto* required = lilv_plugin_get_required_features(lv2.plugin);
    EXPECT_EQ(urisOf(required), (std::set<std::string> { LV2_URID__map, LV2_OPTIONS__options }));
    lilv_nodes_free(required);
}
} // namespace
