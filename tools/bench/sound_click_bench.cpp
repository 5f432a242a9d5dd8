// The ignitor's click with the host's recording wrappers in the way, against
// the same click on DirectSound's interfaces alone, in one run: two copies of
// the module in one panel host, one whose DirectSoundCreate the host points
// at its recorder, as it does every module's, and one whose import is put
// back to the DirectSound the loader bound. Each click plays (the scripted
// dsound.dll reports the previous one ended), so each is a GetStatus and a
// Play through the mouse callback. Run beside the scripted dsound.dll.
//
// usage: sound_click_bench.exe IGNITOR.gau
#include <windows.h>

#include <stdio.h>

#include <string>

#include "audio/recording_dsound.h"
#include "base/wine_path.h"
#include "fake_dsound_api.h"
#include "interleaved.h"
#include "module/import_slots.h"
#include "services/panel_host.h"

using namespace panelhost;

namespace {

constexpr int ROUNDS = 201;
constexpr int CLICKS = 200;  // clicks per timing

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: sound_click_bench.exe IGNITOR.gau\n");
        return 2;
    }
    const FakeDsoundApi& ds = fake_dsound_api();
    if (!ds.complete()) {
        fprintf(stderr, "sound_click_bench: run beside the scripted dsound.dll (WINE_DSOUND=fake)\n");
        return 1;
    }
    // A second copy, a module of its own with its own records.
    char folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    const std::string alone = std::string(folder) + "sound_click_bench_alone.gau";
    if (!CopyFileA(full_path(argv[1]).c_str(), alone.c_str(), FALSE)) {
        fprintf(stderr, "sound_click_bench: cannot copy %s to %s\n", argv[1], alone.c_str());
        return 1;
    }
    int status = 1;
    {
        PanelHost host;
        Module *recorded = nullptr, *plain = nullptr;
        if (Result r = host.load(argv[1], &recorded); !r) {
            fprintf(stderr, "sound_click_bench: %s\n", r.error.c_str());
        } else if (Result r2 = host.load(alone, &plain); !r2) {
            fprintf(stderr, "sound_click_bench: %s\n", r2.error.c_str());
        } else {
            // The plain copy's import back on the DirectSound the loader bound.
            const void* hook = reinterpret_cast<const void*>(&recording_direct_sound_create);
            for (void** slot : import_slots_holding(plain->image, "dsound.dll", hook))
                replace_import(slot, reinterpret_cast<void*>(ds.create));
            Gauge& with = *recorded->gauges[0];
            Gauge& without = *plain->gauges[0];
            if (host.install_all() && host.initialize_all()) {
                auto clicks = [&](Gauge& g) {
                    return [&host, &g, &ds](int n, int) {
                        for (int i = 0; i < n; ++i) {
                            ds.set_status(0);  // the click before has ended
                            (void)host.click(g, 28, 47);
                        }
                    };
                };
                const uint64_t before = host.sound().plays("CLICK");
                const Interleaved t = interleaved(ROUNDS, CLICKS, clicks(without), clicks(with));
                const uint64_t recorded_plays = host.sound().plays("CLICK") - before;
                printf("\nThe ignitor's click through the recording wrappers, against the same click on DirectSound's "
                       "interfaces alone (the scripted dsound.dll; %d rounds of %d clicks, interleaved)\n",
                       ROUNDS, CLICKS);
                printf("| click | time | without the wrappers | time | ratio [interquartile] | goal |\n");
                printf("|---|---|---|---|---|---|\n");
                printf("| wzt_sparkbox, recorded | %.0f ns | wzt_sparkbox, DirectSound's own | %.0f ns | %.2fx "
                       "[%.2f-%.2f] | at most 1.20x |\n",
                       t.case_each, t.base_each, t.ratio.median, t.ratio.low, t.ratio.high);
                // Every recorded click was seen, and none of the other copy's.
                const uint64_t expected = uint64_t(ROUNDS) * (CLICKS + CLICKS / 4);
                if (recorded_plays != expected) {
                    fprintf(stderr, "sound_click_bench: the capture saw %llu plays, not %llu\n",
                            (unsigned long long)recorded_plays, (unsigned long long)expected);
                } else {
                    status = 0;
                }
            } else {
                fprintf(stderr, "sound_click_bench: the gauges did not install\n");
            }
        }
    }
    DeleteFileA(alone.c_str());
    return status;
}
