// Copies of the built ignitor module whose "CLICK" holds a format that Wine's
// DirectSound faults on when it is handed it unchecked, each on Wine's own
// DirectSound: install, a click, a wait long enough for the mixer to run, the
// interlock, a click back and kill. None may fault or sound, and the switch
// and the interlock work as ever. Then the module as built clicks twice; the
// script that runs this checks that the recording holds exactly those two.
#include <windows.h>
#include <dsound.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "altered_clicks.h"
#include "ignitor_rig.h"

namespace {

constexpr DWORD mixer_wait_ms = 300;

std::string windows_path(const std::string& path) {
    return path[0] == '/' ? "Z:" + path : path;
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(windows_path(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Where the click's 496 bytes lie in the module file: the one place that
// holds the resource's bytes as the loader hands them out.
size_t click_offset(const std::vector<uint8_t>& file) {
    HMODULE data = LoadLibraryExA(windows_path(IGNITOR_MODULE).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!data) return 0;
    size_t found = 0;
    HRSRC info = FindResourceA(data, "CLICK", MAKEINTRESOURCEA(10));
    const auto* click = info ? static_cast<const uint8_t*>(LockResource(LoadResource(data, info))) : nullptr;
    if (click && SizeofResource(data, info) == click_image_size) {
        for (size_t at = 0; at + click_image_size <= file.size(); ++at) {
            if (memcmp(&file[at], click, click_image_size) != 0) continue;
            if (found) return 0;  // not one place
            found = at;
        }
    }
    FreeLibrary(data);
    return found;
}

// The rig's switch and interlock checks, on a module it did not load: this
// one binds Wine's dsound.dll, not the fake.
void load_into(IgnitorRig& rig, const std::string& path) {
    rig.gauge = fixture::load(rig.host, path);
    ASSERT_NE(rig.gauge, nullptr);
    rig.icon = rig.gauge->header->element_list[0]->next_list[0];
    rig.host.register_named("ign1_light", &rig.light);
}

void click_and_wait(IgnitorRig& rig, DWORD ms) {
    rig.click();
    Sleep(ms);
    // The update after the mixer has had its turn: still running, and the
    // interlock follows the switch.
    rig.check_interlock(2);
}

TEST(AlteredClickOnWine, FaultingFormatsStaySilentAndTheBuiltClickIsHeard) {
    const std::vector<uint8_t> module = read_file(IGNITOR_MODULE);
    const size_t at = click_offset(module);
    ASSERT_NE(at, 0u) << "the click's bytes are not found once in " << IGNITOR_MODULE;
    ASSERT_TRUE(CreateDirectoryA(windows_path(ALTERED_DIR).c_str(), nullptr) ||
                GetLastError() == ERROR_ALREADY_EXISTS);
    // Wine shares one device among all DirectSound objects of a process and
    // closes it with the last of them; held open here, it plays into one
    // recording through every install and kill below.
    IDirectSound* device = nullptr;
    ASSERT_EQ(DirectSoundCreate(nullptr, &device, nullptr), DS_OK);

    int copies = 0;
    for (const AlteredClick& c : altered_clicks()) {
        if (c.on_wine != UncheckedOnWine::faults) continue;
        SCOPED_TRACE(testing::Message() << c.name << ": unchecked, " << c.fault);
        ASSERT_FALSE(c.usable);
        std::vector<uint8_t> copy = module;
        const std::vector<uint8_t> altered = altered_click(&module[at], c);
        std::copy(altered.begin(), altered.end(), copy.begin() + at);
        const std::string path = std::string(ALTERED_DIR) + "/" + std::to_string(copies++) + ".gau";
        std::ofstream(windows_path(path), std::ios::binary).write(reinterpret_cast<const char*>(copy.data()),
                                                                  std::streamsize(copy.size()));

        IgnitorRig rig;
        load_into(rig, path);
        if (HasFatalFailure()) return;
        rig.install();
        click_and_wait(rig, mixer_wait_ms);
        ASSERT_TRUE(rig.at_ign());
        click_and_wait(rig, mixer_wait_ms);
        ASSERT_FALSE(rig.at_ign());
        rig.kill();
    }
    ASSERT_GT(copies, 0) << "no altered click that Wine faults on";

    // The module as built, in the same process after all of them.
    IgnitorRig rig;
    load_into(rig, IGNITOR_MODULE);
    if (HasFatalFailure()) return;
    rig.install();
    Sleep(400);  // silence before the first click
    click_and_wait(rig, 400);
    click_and_wait(rig, 400);
    rig.kill();
    device->Release();
}

}  // namespace
