// Loading the bundle, its factory's one class, and an instance's buses.

#include "vst3_fixture.h"

#include "utf16.h"

#include <clap/ext/latency.h>

namespace vt {
namespace {

TEST_F(Vst3Test, FactoryListsOneDistortionEffectDescribedLikeTheClapPlugIn) {
    const clap_plugin_descriptor* desc = descriptor();
    ASSERT_EQ(module.classes.size(), 1u);
    const vh::ClassInfo& c = module.classes[0];
    EXPECT_EQ(c.category, AUDIO_CLASS);
    EXPECT_EQ(c.subCategories, "Fx|Distortion");
    EXPECT_EQ(c.name, desc->name);
    EXPECT_EQ(c.vendor, desc->vendor);
    EXPECT_EQ(c.version, desc->version);
    EXPECT_EQ(std::string(module.info.vendor), desc->vendor);
    EXPECT_NE(module.factory2, nullptr);
    EXPECT_NE(module.factory3, nullptr);
}

TEST_F(Vst3Test, InstanceHasOneStereoBusEachWayAndTakesMonoOrStereo) {
    vh::Instance inst = create();
    ASSERT_EQ(inst.error, "");
    auto* comp = vh::api<v3_component>(inst.component);
    EXPECT_EQ(comp->get_bus_count(inst.component, V3_AUDIO, V3_INPUT), 1);
    EXPECT_EQ(comp->get_bus_count(inst.component, V3_AUDIO, V3_OUTPUT), 1);
    EXPECT_EQ(comp->get_bus_count(inst.component, V3_EVENT, V3_INPUT), 0);
    for (int32_t dir : {V3_INPUT, V3_OUTPUT}) {
        const v3_bus_info info = vh::busInfo(inst, dir);
        EXPECT_EQ(info.media_type, V3_AUDIO);
        EXPECT_EQ(info.direction, dir);
        EXPECT_EQ(info.channel_count, 2) << "direction " << dir;
        EXPECT_EQ(info.bus_type, V3_MAIN);
        EXPECT_TRUE(info.flags & V3_DEFAULT_ACTIVE);
        EXPECT_NE(vh::utf8(info.bus_name), "");
    }
    v3_bus_info none{};
    EXPECT_NE(comp->get_bus_info(inst.component, V3_AUDIO, V3_INPUT, 1, &none), V3_OK);

    struct Case {
        v3_speaker_arrangement in, out;
        bool accepted;
        int32_t inChannels, outChannels;  // reported afterwards; 0: whatever the plug-in supports
    };
    const v3_speaker_arrangement LRC = vh::STEREO | V3_SPEAKER_C;
    const Case cases[] = {
        {vh::MONO, vh::MONO, true, 1, 1},
        {vh::STEREO, vh::STEREO, true, 2, 2},
        {vh::MONO, vh::STEREO, true, 1, 2},
        {LRC, LRC, false, 0, 0},
    };
    auto* proc = vh::api<v3_audio_processor>(inst.processor);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "in " << c.in << " out " << c.out);
        EXPECT_EQ(vh::setBuses(inst, c.in, c.out) == V3_OK, c.accepted);
        const int32_t inCount = vh::busInfo(inst, V3_INPUT).channel_count;
        const int32_t outCount = vh::busInfo(inst, V3_OUTPUT).channel_count;
        if (c.accepted) {
            EXPECT_EQ(inCount, c.inChannels);
            EXPECT_EQ(outCount, c.outChannels);
        }
        v3_speaker_arrangement in = 0, out = 0;
        EXPECT_EQ(proc->get_bus_arrangement(inst.processor, V3_INPUT, 0, &in), V3_OK);
        EXPECT_EQ(proc->get_bus_arrangement(inst.processor, V3_OUTPUT, 0, &out), V3_OK);
        for (auto [arrangement, count] : {std::pair{in, inCount}, std::pair{out, outCount}}) {
            EXPECT_TRUE(count == 1 || count == 2) << count;
            EXPECT_EQ(arrangement, count == 1 ? vh::MONO : vh::STEREO);
        }
    }
    EXPECT_EQ(proc->can_process_sample_size(inst.processor, V3_SAMPLE_32), V3_OK);

    const vh::Released r = vh::releaseInstance(inst);
    EXPECT_EQ(r.component, 0u);
    EXPECT_EQ(r.controller, 0u);
}

}  // namespace
}  // namespace vt
