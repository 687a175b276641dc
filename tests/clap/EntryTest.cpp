// The module seam as a host first meets it: clap_entry, the factory, the descriptor, the extension
// lookup, and the parameter, port and tail extensions, all reached through clap_entry only.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "clap/Entry.h"
#include "params/ParamTable.h"
#include "tests/clap/FakeHost.h"

namespace vessin::clapplugin::test {
namespace {

// Checks the plug-in's answers through CLAP's C function tables, from the entry's version up to
// ports and tail. The tests that need a live plug-in build a FakeHost and then a PluginInstance,
// which creates and initialises the plug-in and destroys it when the test ends; the host is
// declared first so that it outlives the instance. Output records are often filled with junk and
// output numbers preset to -1, so that a field left unwritten, or a refused call that writes,
// shows up.
TEST(ClapEntry, EntryAndFactory) {
  EXPECT_EQ(clap_entry.clap_version.major, 1u);
  EXPECT_EQ(clap_entry.clap_version.minor, 2u);
  EXPECT_EQ(clap_entry.clap_version.revision, 11u);
  EXPECT_TRUE(clap_entry.init("/anywhere"));
  // The factory lookup must compare the whole id: a longer string that starts alike is refused,
  // and so is null.
  EXPECT_EQ(clap_entry.get_factory("clap.plugin-factory-x"), nullptr);
  EXPECT_EQ(clap_entry.get_factory(nullptr), nullptr);

  // pluginFactory makes its own init call on first use in the process, so the entry has to accept
  // init more than once.
  const clap_plugin_factory* factory = pluginFactory();
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(factory->get_plugin_count(factory), 1u);
  // With a count of 1, index 1 is the first one out of range.
  EXPECT_EQ(factory->get_plugin_descriptor(factory, 1), nullptr);
  const clap_plugin_descriptor* d = factory->get_plugin_descriptor(factory, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->clap_version.revision, 11u);
  EXPECT_STREQ(d->id, VESSIN_CLAP_ID);
  EXPECT_STREQ(d->name, "Vessin Kova");
  EXPECT_STREQ(d->vendor, VESSIN_MAKER_NAME);
  EXPECT_STREQ(d->url, VESSIN_MAKER_URL);
  EXPECT_STREQ(d->manual_url, VESSIN_MAKER_URL);
  EXPECT_STREQ(d->support_url, VESSIN_MAKER_URL);
  EXPECT_STREQ(d->version, "1.0.0");
  EXPECT_STREQ(d->description, "Vessin Kova synthesizer");
  ASSERT_NE(d->features, nullptr);
  EXPECT_STREQ(d->features[0], "instrument");
  EXPECT_STREQ(d->features[1], "synthesizer");
  EXPECT_STREQ(d->features[2], "stereo");
  // The feature list has no length field; a reader walks it until this null pointer.
  EXPECT_EQ(d->features[3], nullptr);
}

// Creation needs an exact id and a host of a compatible CLAP version. The id is tried one
// character too long and one too short, so a prefix compare in either direction would fail here.
TEST(ClapEntry, CreatePluginOnlyForItsIdAndAReleasedHost) {
  const clap_plugin_factory* factory = pluginFactory();
  FakeHost host;
  const std::string id = VESSIN_CLAP_ID;
  EXPECT_EQ(factory->create_plugin(factory, host.host(), (id + "x").c_str()), nullptr);
  EXPECT_EQ(factory->create_plugin(factory, host.host(), id.substr(0, id.size() - 1).c_str()), nullptr);
  EXPECT_EQ(factory->create_plugin(factory, host.host(), nullptr), nullptr);
  EXPECT_EQ(factory->create_plugin(factory, nullptr, id.c_str()), nullptr);

  // The copy keeps the fake host's callbacks and changes the version alone, so the refusal can
  // come from nothing else. CLAP treats 0.x as incompatible drafts.
  clap_host draft = *host.host();
  draft.clap_version = {0, 9, 0};
  EXPECT_EQ(factory->create_plugin(factory, &draft, id.c_str()), nullptr);

  const clap_plugin* plugin = factory->create_plugin(factory, host.host(), id.c_str());
  ASSERT_NE(plugin, nullptr);
  // Compares addresses, not contents: the plug-in must point at the very descriptor the factory
  // hands out.
  EXPECT_EQ(plugin->desc, factory->get_plugin_descriptor(factory, 0));
  EXPECT_NE(plugin->plugin_data, nullptr);
  plugin->destroy(plugin);  // destroy without init or activation is allowed
}

TEST(ClapEntry, InitLooksUpTheHostExtensions) {
  FakeHost host;
  PluginInstance instance(host);
  // The constructor of PluginInstance has already run init, so the lookups are recorded by now. A
  // set drops order and repeats, yet a missing or an additional id still fails the comparison.
  const std::set<std::string> asked(host.extensionQueries_.begin(), host.extensionQueries_.end());
  const std::set<std::string> expected = {"clap.params", "clap.posix-fd-support", "clap.timer-support", "clap.state",
                                          "clap.gui"};
  EXPECT_EQ(asked, expected);
}

TEST(ClapEntry, ExtensionsByExactId) {
  FakeHost host;
  PluginInstance instance(host);
  const clap_plugin* p = instance.plugin();
  for (const char* id : {"clap.params", "clap.audio-ports", "clap.note-ports", "clap.tail", "clap.gui",
                         "clap.timer-support", "clap.posix-fd-support"}) {
    EXPECT_NE(p->get_extension(p, id), nullptr) << id;
  }
  // Unknown, near-miss and draft ids give nothing.
  for (const char* id : {"clap.gui.draft", "clap.params.draft", "clap.param", "CLAP.PARAMS", "", "clap.voice-info"}) {
    EXPECT_EQ(p->get_extension(p, id), nullptr) << id;
  }
  EXPECT_EQ(p->get_extension(p, nullptr), nullptr);
  // Every plug-in object hands out the same constant records.
  PluginInstance other(host);
  // Both plug-ins are alive at this point, so equal addresses mean a shared record and not memory
  // used again after a destroy.
  EXPECT_EQ(p->get_extension(p, "clap.params"), other.plugin()->get_extension(other.plugin(), "clap.params"));
}

// Walks the host's dense index range 0 to 52 and checks each entry against its paramTable row. Ids
// have a gap at 22, so index and id agree below it and differ by one from there on.
TEST(ClapParams, ListsTheFiftyThreeVisibleRows) {
  FakeHost host;
  PluginInstance instance(host);
  const clap_plugin_params* params = instance.params();
  ASSERT_EQ(params->count(instance.plugin()), 53u);

  for (uint32_t index = 0; index < 53; ++index) {
    clap_param_info info;
    // Junk in every byte makes a field that get_info forgets to set fail its check instead of
    // passing as zero.
    std::memset(&info, 0x5A, sizeof(info));
    ASSERT_TRUE(params->get_info(instance.plugin(), index, &info));
    // Index 21 gives id 21, index 22 gives id 23 and index 52 gives id 53.
    const uint32_t expectedId = index < 22 ? index : index + 1;  // row 22 is skipped
    EXPECT_EQ(info.id, expectedId);
    const ParamInfo& row = paramTable[expectedId];
    EXPECT_STREQ(info.name, row.name_);
    EXPECT_STREQ(info.module, "");
    EXPECT_EQ(info.cookie, nullptr);
    EXPECT_TRUE(info.flags & CLAP_PARAM_IS_AUTOMATABLE);
    // These stepped rows hold plain numbers, as in "+7 st" for 9 or "3 beats" for 47, so they must
    // not be flagged as lists of named choices.
    const bool noNames = expectedId == 9 || expectedId == 10 || expectedId == 33 || expectedId == 34 || expectedId == 47;
    if (row.stepped()) {
      // Stepped rows show the host their own plain range and default, where the other rows are
      // shown as 0 to 1 with a normalised default.
      EXPECT_EQ(info.flags, CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_STEPPED | (noNames ? 0 : CLAP_PARAM_IS_ENUM))
          << expectedId;
      EXPECT_EQ(info.min_value, row.min_);
      EXPECT_EQ(info.max_value, row.max_);
      EXPECT_EQ(info.default_value, row.default_);
    } else {
      EXPECT_EQ(info.flags, CLAP_PARAM_IS_AUTOMATABLE) << expectedId;
      EXPECT_EQ(info.min_value, 0.0);
      EXPECT_EQ(info.max_value, 1.0);
      EXPECT_EQ(info.default_value, row.defaultNormalized());
    }
  }
  clap_param_info info{};
  EXPECT_FALSE(params->get_info(instance.plugin(), 53, &info));
  // The largest index catches a bounds check done after adding one, which would wrap to 0.
  EXPECT_FALSE(params->get_info(instance.plugin(), UINT32_MAX, &info));
  EXPECT_FALSE(params->get_info(instance.plugin(), 0, nullptr));

  // Both sides of the id gap and the last index are pinned by number, independent of the formula
  // in the loop.
  ASSERT_TRUE(params->get_info(instance.plugin(), 22, &info));
  EXPECT_EQ(info.id, 23u);
  EXPECT_STREQ(info.name, "Filter Attack");
  ASSERT_TRUE(params->get_info(instance.plugin(), 52, &info));
  EXPECT_EQ(info.id, 53u);
  // Kbd Osc 2 Interval is stepped but not a list; Keyboard Mode is both.
  ASSERT_TRUE(params->get_info(instance.plugin(), 9, &info));
  EXPECT_EQ(info.flags & (CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM), CLAP_PARAM_IS_STEPPED);
  // This takes an index, so 27 means id 28; index 9 above lies below the gap and is also id 9.
  ASSERT_TRUE(params->get_info(instance.plugin(), 27, &info));
  EXPECT_EQ(info.flags & (CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM), CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM);
}

// get_value takes ids, not indexes. Id 22 is the skipped row and 54 is one past the last id, so
// both are refused.
TEST(ClapParams, ValuesAreWholeNumbersForSteppedRowsAndNormalisedOtherwise) {
  FakeHost host;
  PluginInstance instance(host);
  const clap_plugin_params* params = instance.params();
  double v = -1.0;
  EXPECT_FALSE(params->get_value(instance.plugin(), 22, &v));
  EXPECT_FALSE(params->get_value(instance.plugin(), 54, &v));
  EXPECT_FALSE(params->get_value(instance.plugin(), UINT32_MAX, &v));
  EXPECT_FALSE(params->get_value(instance.plugin(), 0, nullptr));
  // Still the preset -1, so none of the refused calls wrote to the output.
  EXPECT_EQ(v, -1.0);

  EXPECT_EQ(instance.value(0), 5.0);     // Osc 1 Shape: Ramp
  EXPECT_EQ(instance.value(6), 0.0);     // Osc 1 Octave: Standard (plain 0 of -1..1)
  EXPECT_EQ(instance.value(9), 0.0);     // Kbd Osc 2 Interval
  EXPECT_EQ(instance.value(44 + 1), 2.0);  // Seq Rate (Sync): 1/16
  EXPECT_DOUBLE_EQ(instance.value(3), 0.8);
  // From the range: (0 + 60) / 96 = 0.625.
  EXPECT_DOUBLE_EQ(instance.value(17), 0.625);  // 0 dB of -60..36
  EXPECT_EQ(instance.value(19), 1.0);
}

// Stepped rows take the value as a plain number, rounded and clamped before its name is looked up;
// the others take 0 to 1 and scale it to the row's range, so 0.625 on row 17 is 0.625 * 96 - 60 =
// 0 dB.
TEST(ClapParams, ValueTexts) {
  FakeHost host;
  PluginInstance instance(host);
  struct Case {
    clap_id id;
    double value;
    const char* text;
  };
  const Case cases[] = {
      {0, 5.4, "Ramp"},           // 5.4 rounds to 5
      {0, 7.6, "Sine"},           // clamped to 7
      {0, -3.0, "COMP 1"},        // clamped to 0
      {17, 0.625, "0.00 dB"},
      {13, 0.0, "5 ms"},          // "s" rows carry their own unit word
      {16, 1.0, "5.00 s"},
      {9, 7.0, "+7 st"},
      {9, -12.0, "-12 st"},
      {3, 0.8, "80"},             // "%" rows show the bare number
      {3, 1.5, "100"},            // clamped to 1
      {19, 1.0, "20000.00 Hz"},
      {12, 0.5, "0.00 ct"},
      {47, 3.0, "3 beats"},
      {50, 0.5, "20.00 ms"},
      {6, -1.0, "Low"},
      {35, 12.0, "High C"},
      {53, 0.0, "Open"},
      {41, 2.0, "Record"},
  };
  for (const Case& c : cases) EXPECT_EQ(instance.text(c.id, c.value), c.text) << c.id << " " << c.value;

  // A capacity of 8 keeps the first 7 characters and a terminator.
  EXPECT_EQ(instance.text(19, 1.0, 8), "20000.0");
  // One byte has room for the terminator alone: the call succeeds with an empty text. With no
  // bytes it must fail, which the helper reports as "<false>".
  EXPECT_EQ(instance.text(9, 7.0, 1), "");
  EXPECT_EQ(instance.text(9, 7.0, 0), "<false>");
  EXPECT_EQ(instance.text(22, 0.5), "<false>");
  EXPECT_EQ(instance.text(54, 0.5), "<false>");
  // A value that is not a number shows the default.
  EXPECT_EQ(instance.text(0, std::numeric_limits<double>::quiet_NaN()), "Ramp");
}

// Parsing gives the value in the form get_value uses: "50" on the percent row 3 becomes 0.5, while
// "Record" on the stepped row 41 becomes the plain number 2.
TEST(ClapParams, TextToValue) {
  FakeHost host;
  PluginInstance instance(host);
  const clap_plugin_params* params = instance.params();
  auto parse = [&](clap_id id, const char* text, double& value) {
    return params->text_to_value(instance.plugin(), id, text, &value);
  };
  struct Case {
    clap_id id;
    const char* text;
    double value;
  };
  const Case accepted[] = {
      {41, "Record", 2.0},
      {3, "50", 0.5},
      {19, "20000", 1.0},
      {0, "Sine", 7.0},
      {9, "30", 24.0},    // clamped to the row's range
      {9, "6.6", 7.0},    // rounded
      {3, "150", 1.0},
      {14, "5 s", 1.0},   // Amp Decay: 5 s is its maximum
      {17, "0", 0.625},
  };
  for (const Case& c : accepted) {
    double v = -1.0;
    // ASSERT leaves the whole test at the first failure, so the cases after it are not run; EXPECT
    // in the refused loop goes on.
    ASSERT_TRUE(parse(c.id, c.text, v)) << c.id << " " << c.text;
    EXPECT_DOUBLE_EQ(v, c.value) << c.id << " " << c.text;
  }
  // Names, empty text and non-finite numbers are refused, not clamped: "150" is cut to the maximum
  // above, but "1e999" overflows a double to infinity and is turned down.
  const Case refused[] = {
      {44, "abc", 0}, {3, "", 0}, {3, "nan", 0}, {3, "inf", 0}, {3, "-infinity", 0},
      {3, "1e999", 0}, {22, "50", 0}, {54, "50", 0}, {27, "mono", 0},
  };
  for (const Case& c : refused) {
    // Set anew for every case, so a write in one case cannot hide or blame another.
    double v = -1.0;
    EXPECT_FALSE(parse(c.id, c.text, v)) << c.id << " " << c.text;
    EXPECT_EQ(v, -1.0);
  }
  double v = -1.0;
  EXPECT_FALSE(params->text_to_value(instance.plugin(), 3, nullptr, &v));
  EXPECT_FALSE(params->text_to_value(instance.plugin(), 3, "50", nullptr));
}

TEST(ClapPorts, OneStereoOutputAndOneNoteInput) {
  FakeHost host;
  PluginInstance instance(host);
  const clap_plugin* p = instance.plugin();
  const auto* audio = static_cast<const clap_plugin_audio_ports*>(p->get_extension(p, "clap.audio-ports"));
  const auto* notes = static_cast<const clap_plugin_note_ports*>(p->get_extension(p, "clap.note-ports"));
  ASSERT_NE(audio, nullptr);
  ASSERT_NE(notes, nullptr);

  // The bool asks for inputs when true, so this reads as no audio inputs and one audio output.
  EXPECT_EQ(audio->count(p, true), 0u);
  EXPECT_EQ(audio->count(p, false), 1u);
  clap_audio_port_info a;
  std::memset(&a, 0x5A, sizeof(a));
  ASSERT_TRUE(audio->get(p, 0, false, &a));
  EXPECT_EQ(a.id, 0u);
  EXPECT_STREQ(a.name, "Output");
  EXPECT_EQ(a.flags, CLAP_AUDIO_PORT_IS_MAIN);
  EXPECT_EQ(a.channel_count, 2u);
  EXPECT_STREQ(a.port_type, "stereo");
  // In-place processing pairs an output with an input port; with no inputs there is none to name.
  EXPECT_EQ(a.in_place_pair, CLAP_INVALID_ID);
  EXPECT_FALSE(audio->get(p, 0, true, &a));
  EXPECT_FALSE(audio->get(p, 1, false, &a));
  EXPECT_FALSE(audio->get(p, 0, false, nullptr));

  // The direction is the reverse of the audio ports: notes come in and none go out.
  EXPECT_EQ(notes->count(p, true), 1u);
  EXPECT_EQ(notes->count(p, false), 0u);
  clap_note_port_info n;
  std::memset(&n, 0x5A, sizeof(n));
  ASSERT_TRUE(notes->get(p, 0, true, &n));
  EXPECT_EQ(n.id, 0u);
  // The supported dialects are a bit mask, the preferred one is a single bit out of it.
  EXPECT_EQ(n.supported_dialects, CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI);
  EXPECT_EQ(n.preferred_dialect, CLAP_NOTE_DIALECT_CLAP);
  EXPECT_STREQ(n.name, "Notes");
  EXPECT_FALSE(notes->get(p, 0, false, &n));
  EXPECT_FALSE(notes->get(p, 1, true, &n));
}

TEST(ClapPorts, TailIsInfinite) {
  FakeHost host;
  PluginInstance instance(host);
  const clap_plugin* p = instance.plugin();
  const auto* tail = static_cast<const clap_plugin_tail*>(p->get_extension(p, "clap.tail"));
  ASSERT_NE(tail, nullptr);
  // This is UINT32_MAX; CLAP takes a tail of INT32_MAX samples or more as infinite, so the host
  // should not stop processing after silence.
  EXPECT_EQ(tail->get(p), 4294967295u);
}

}  // namespace
}  // namespace vessin::clapplugin::test
