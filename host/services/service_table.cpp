// The table of service entry points whose address goes into each module's
// ImportTable. The entries are stdcall and forward to the active host.
#include <windows.h>

#include <stdio.h>

#include <exception>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include "base/output_file.h"
#include "services/panel_host.h"
#include "services/service_list.h"

namespace panelhost {

PanelHost* active_host = nullptr;

namespace {

// A slot this host does not offer. Its arguments are unknown, so the stack
// cannot be cleaned up correctly: say where the gauge went and stop, as a
// fault stops it (TerminateProcess: no module's detach code runs after it).
[[noreturn]] void unknown_slot(unsigned offset) {
    fflush(stdout);
    fprintf(stderr, "panelhost: error: gauge called service slot 0x%02X, which this host does not offer\n", offset);
    fflush(stderr);
    OutputFile::end_all_on_crash();
    TerminateProcess(GetCurrentProcess(), exit_code(Exit::MissingSlot));
    for (;;) Sleep(INFINITE);  // the process ends with the call above
}

template <unsigned Offset>
void PANEL_CALL stub() {
    unknown_slot(Offset);
}

template <size_t... I>
void fill_stubs(void** slots, std::index_sequence<I...>) {
    ((slots[I] = reinterpret_cast<void*>(&stub<unsigned(I * 4)>)), ...);
}

}  // namespace

// Slots past the last service this host knows also report their offset.
struct HostTable {
    PanelServices services;
    void* beyond[64];
};

struct ServiceEntry {
    static PanelHost& host() {
        if (!active_host) {  // a module outlived its host
            fprintf(stderr, "panelhost: error: service called with no panel host active\n");
            ExitProcess(exit_code(Exit::MissingSlot));
        }
        return *active_host;
    }

    // The stdcall entry for one service method; the table's slot type gives
    // the parameters, which must be the method's own. No C++ exception may
    // leave it: the gauge frames it would unwind through have no unwind
    // tables, so it would end the process through abort(). Out of memory,
    // or anything else thrown, fails the service instead.
    template <Service service, auto method, typename... A>
    static void PANEL_CALL call(A... args) {
        static_assert(std::is_same_v<decltype(method), void (PanelHost::*)(A...)>,
                      "the listed parameters differ from the slot's in PanelServices");
        try {
            (host().*method)(args...);
        } catch (const std::bad_alloc&) {
            host().fail(service, "out of memory");
        } catch (const std::exception& e) {
            host().fail(service, std::string("unexpected exception: ") + e.what());
        } catch (...) {
            host().fail(service, "unexpected exception");
        }
    }

    static HostTable make() {
        // Every slot starts as a stub; the listed services take theirs.
        HostTable host_table;
        fill_stubs(reinterpret_cast<void**>(&host_table), std::make_index_sequence<sizeof(HostTable) / 4>());
#define PANEL_HOST_SERVICE_ENTRY(name, offset, params) \
    host_table.services.name = call<Service::name, &PanelHost::name>;
        PANEL_HOST_SERVICES(PANEL_HOST_SERVICE_ENTRY)
#undef PANEL_HOST_SERVICE_ENTRY
        return host_table;
    }
};

PanelServices* service_table() {
    static HostTable table = ServiceEntry::make();
    return &table.services;
}

}  // namespace panelhost
