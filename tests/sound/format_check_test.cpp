// The altered clicks through the reader, the format check and the sound table
// on the fake DirectSound: the reader still finds each format where it lies,
// and only the formats the check passes reach CreateSoundBuffer. For the rest
// the record gets its set without a buffer, as for a resource without a usable
// format, and a play does nothing.
#include "altered_clicks.h"
#include "buffer_set.h"
#include "sound.h"
#include "sound_fixture.h"
#include "wave_chunks.h"
#include "wave_format.h"

void PrintTo(const AlteredClick& c, std::ostream* os) {
    *os << c.name;
}

namespace {

class AlteredClicks : public SoundFixture, public testing::WithParamInterface<AlteredClick> {};

TEST_P(AlteredClicks, OnlyUsableFormatsReachCreateSoundBuffer) {
    const AlteredClick& c = GetParam();
    const std::vector<uint8_t> click = click_wave();
    test_resources_add("CLICK", altered_click(click.data(), c));
    const std::vector<uint8_t>& image = test_resource("CLICK");
    ASSERT_EQ(image.size(), click_image_size);
    const uint8_t* const format_at = image.data() + altered_format_offset(c);

    const tWAVEFORMATEX* format = nullptr;
    const uint8_t* samples = nullptr;
    uint32_t sample_bytes = 0;
    wave_parse_chunks(image.data(), uint32_t(image.size()), &format, &samples, &sample_bytes);
    ASSERT_EQ(static_cast<const void*>(format), format_at);
    ASSERT_EQ(sample_bytes, 438u);
    EXPECT_EQ(memcmp(samples, click.data() + 58, 438), 0);
    EXPECT_EQ(wave_format_usable(format), c.usable ? 1 : 0);

    SoundRecord record = {"CLICK", nullptr};
    SoundRecord* table[] = {&record, nullptr};
    sound_system_open(table, GetModuleHandleA(nullptr));
    const FakeDsoundStats s = fake_stats();
    ASSERT_NE(record.buffer_set, nullptr);
    if (c.usable) {
        EXPECT_EQ(s.calls[FAKE_DS_CREATE_SOUND_BUFFER], 1u);
        EXPECT_EQ(s.last_desc_format, format_at);  // still straight out of the resource
    } else {
        EXPECT_EQ(s.calls[FAKE_DS_CREATE_SOUND_BUFFER], 0u);
        EXPECT_EQ(record.buffer_set->buffers[0], nullptr);
        EXPECT_EQ(sound_play(&record, 0), 0);
        EXPECT_EQ(fake_stats().calls[FAKE_DSB_PLAY], 0u);
    }
    sound_system_close(table);
    expect_everything_released();
}

INSTANTIATE_TEST_SUITE_P(Formats, AlteredClicks, testing::ValuesIn(altered_clicks()),
                         [](const testing::TestParamInfo<AlteredClick>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 if (isalnum(uint8_t(*p))) name += *p;
                             return name + "_" + std::to_string(info.index);
                         });

}  // namespace
