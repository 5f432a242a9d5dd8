/* The fake's objects live in fixed pools, so ids are stable and stale
   pointers from a careless client still land on a counted, released object. */
#define CINTERFACE
#define CONST_VTABLE
#include <stddef.h>
#include <string.h>
#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include "fake_dsound.h"

/* Stands in for DirectSound in a test process: DirectSoundCreate and the COM-style vtables below
   act on objects in static arrays, and no sound is made. A client's call is counted in stats, is
   checked against the object's reference count, may meet a scripted result, and then changes the
   object's state much as DirectSound would. Tests steer it from the side with the fake_dsound_
   functions, which arm failures, set status bits and read counts back. An object's id is its index
   in the array, and slots are handed out in order until fake_dsound_reset, which must run to start
   afresh. Nothing here takes a lock around the shared state. */
#define MAX_DEVICES 8
#define STAT_CALL(id) (stats.calls[(id)]++)

/* Sample memory shared by a buffer and its duplicates, allocated in one block with the bytes
   following the header. users counts the buffers pointing at it, not COM references. */
typedef struct Samples {
    LONG users;
    DWORD bytes;
    BYTE data[];
} Samples;

/* The vtable pointer must stay first, because the client's IDirectSound pointer is the address of
   this struct. A slot with used set and refs at 0 was handed out and then released. */
typedef struct FakeDevice {
    const IDirectSoundVtbl* vtbl;
    int used;
    LONG refs;
} FakeDevice;

/* One object with two interface pointers: the buffer interface is the struct's own address, the 3D
   one is the address of vtbl_3d. refs counts references taken through both, and refs_3d is the
   part of them taken through the 3D interface. */
typedef struct FakeBuffer {
    const IDirectSoundBufferVtbl* vtbl;      /* IDirectSoundBuffer */
    const IDirectSound3DBufferVtbl* vtbl_3d; /* IDirectSound3DBuffer, same object and count */
    int used;
    LONG refs;
    LONG refs_3d;
    int device;
    int duplicate_of;
    DWORD status, flags, bytes;
    Samples* samples;
    DWORD plays, frequency, position;
    LONG pan, volume;
    /* Set between Lock and a matching Unlock. The four fields after it remember what Lock handed
       out, so that Unlock can compare. */
    int locked;
    void* lock_first;
    void* lock_second;
    DWORD lock_first_bytes, lock_second_bytes;
} FakeBuffer;

/* The planned result for one call id. countdown is how many calls remain up to and including the
   one that gets hr, 0 when none is planned; always gives hr to every call and overrides the
   countdown. */
typedef struct Script {
    int countdown;
    int always;
    HRESULT hr;
} Script;

static FakeDevice devices[MAX_DEVICES];
static FakeBuffer buffers[FAKE_DS_MAX_BUFFERS];
static int device_count, buffer_count;
static Script scripts[FAKE_DS_CALL_COUNT];
/* The last_ buffer fields start at -1 because 0 is a valid buffer id. */
static FakeDsoundStats stats = {.last_play_buffer = -1, .last_param_buffer = -1};
/* Length of the first part when Lock is made to return an unwrapped range in two pieces; 0 turns
   this off. */
static DWORD lock_split;

static const GUID iid_unknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
static const GUID iid_direct_sound = {
    0x279AFA83, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
static const GUID iid_buffer = {
    0x279AFA85, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
static const GUID iid_3d_buffer = {
    0x279AFA86, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};

/* Built from FAKE_DSOUND_METHODS, so a method added to that list gets its name, id and usual error
   here together. arm and fake_dsound_call_id search it by name. */
static const struct {
    const char* name;
    int id;
    HRESULT usual_error; /* 0: cannot be made to fail */
} call_names[] = {
#define CALL_NAME(id, name, error) {name, id, error},
    FAKE_DSOUND_METHODS(CALL_NAME)
#undef CALL_NAME
};
#define CALL_NAME_COUNT ((int)(sizeof call_names / sizeof call_names[0]))
_Static_assert(CALL_NAME_COUNT <= FAKE_DS_CALL_COUNT, "FakeDsoundStats.calls has no room for every method");

/* 1 when this call is scripted to fail; *hr then holds its result. */
static int scripted(int id, HRESULT* hr) {
    Script* s = &scripts[id];
    /* With countdown 3, two calls take it to 2 and 1 and pass; the third takes it to 0 and gets
       the scripted result. The fourth finds 0 and passes again, so a counted script fires once. */
    if (!s->always && !(s->countdown > 0 && --s->countdown == 0)) return 0;
    *hr = s->hr;
    /* Counts scripted results of either kind, a success code in hr included. */
    stats.failures_injected++;
    return 1;
}

static FakeBuffer* buffer_of(IDirectSoundBuffer* iface) {
    return (FakeBuffer*)iface;
}
static FakeBuffer* buffer_of_3d(IDirectSound3DBuffer* iface) {
    /* The 3D pointer addresses the vtbl_3d field, so the object starts that field's offset
       earlier. A plain cast as in buffer_of would read the wrong fields. */
    return (FakeBuffer*)((char*)iface - offsetof(FakeBuffer, vtbl_3d));
}
static FakeDevice* device_of(IDirectSound* iface) {
    return (FakeDevice*)iface;
}

/* Accepts only the exact start of a slot. A 3D interface pointer lies inside the array but fails
   the remainder test, because vtbl_3d is not at offset 0. The pointer is not read, so a foreign
   one can be tested too. */
static int buffer_is_fake(const void* iface) {
    const char* p = (const char*)iface;
    const char* first = (const char*)&buffers[0];
    return p >= first && p < (const char*)&buffers[FAKE_DS_MAX_BUFFERS] &&
           (size_t)(p - first) % sizeof(FakeBuffer) == 0;
}

/* Returns 1, and counts the call, when the buffer was never handed out or has no references left.
   The methods ask this before touching samples, which is null by then. */
static int dead_buffer(FakeBuffer* b) {
    if (b->used && b->refs > 0) return 0;
    stats.calls_on_dead++;
    return 1;
}

/* Accepts null. The block goes when the last buffer sharing it lets go, so an original may be
   released before its duplicates. */
static void release_samples(Samples* s) {
    if (s && --s->users == 0) HeapFree(GetProcessHeap(), 0, s);
}

/* ---- IDirectSoundBuffer ---- */

static const IDirectSoundBufferVtbl buffer_vtbl;
/* Both tables are declared ahead of their contents because new_buffer needs their addresses, while
   the definitions have to follow the methods they list. */
static const IDirectSound3DBufferVtbl buffer_3d_vtbl;

/* Takes the next slot and gives the caller its one reference. Released slots are not reused, so
   ids stay unique until a reset, and the limit applies to buffers created since then, not to live
   ones. The caller fills in samples, flags and sizes. */
static FakeBuffer* new_buffer(int device) {
    if (buffer_count >= FAKE_DS_MAX_BUFFERS) return NULL;
    FakeBuffer* b = &buffers[buffer_count++];
    memset(b, 0, sizeof *b);
    b->vtbl = &buffer_vtbl;
    b->vtbl_3d = &buffer_3d_vtbl;
    b->used = 1;
    b->refs = 1;
    b->device = device;
    b->duplicate_of = -1;
    return b;
}

/* Drops one reference for either interface. A release beyond the last is counted and leaves refs
   at 0 instead of going negative. The slot keeps used set, so its final state can still be read
   through fake_dsound_buffer_info. */
static ULONG buffer_drop(FakeBuffer* b) {
    if (!b->used || b->refs <= 0) {
        stats.bad_releases++;
        return 0;
    }
    if (--b->refs == 0) {
        release_samples(b->samples);
        b->samples = NULL;
    }
    return (ULONG)b->refs;
}

static HRESULT WINAPI buffer_query_interface(IDirectSoundBuffer* self, REFIID riid, void** out) {
    FakeBuffer* b = buffer_of(self);
    HRESULT forced = 0;
    STAT_CALL(FAKE_DSB_QUERY_INTERFACE);
    if (!out) return E_POINTER;
    *out = NULL;
    if (dead_buffer(b)) return DSERR_GENERIC;
    int fail = scripted(FAKE_DSB_QUERY_INTERFACE, &forced);
    /* The pattern shared by the scripted methods: a scripted error ends the call before any
       effect, while a scripted success code such as S_FALSE lets the work go on and is returned at
       the end. */
    if (fail && FAILED(forced)) return forced;
    if (IsEqualGUID(riid, &iid_3d_buffer)) {
        /* The 3D interface exists only for buffers created with DSBCAPS_CTRL3D. */
        if (!(b->flags & DSBCAPS_CTRL3D)) return E_NOINTERFACE;
        /* A 3D reference raises both counts, and d3_release lowers both. From refs 1 and refs_3d 0
           this gives 2 and 1; releasing the buffer interface leaves 1 and 1, and the samples live
           until the 3D release. */
        b->refs++;
        b->refs_3d++;
        stats.interfaces_3d++;
        *out = &b->vtbl_3d;
    } else if (IsEqualGUID(riid, &iid_buffer) || IsEqualGUID(riid, &iid_unknown)) {
        b->refs++;
        *out = b;
    } else {
        return E_NOINTERFACE;
    }
    return fail ? forced : S_OK;
}

static ULONG WINAPI buffer_add_ref(IDirectSoundBuffer* self) {
    FakeBuffer* b = buffer_of(self);
    STAT_CALL(FAKE_DSB_ADDREF);
    if (dead_buffer(b)) return 0;
    return (ULONG)++b->refs;
}

static ULONG WINAPI buffer_release(IDirectSoundBuffer* self) {
    STAT_CALL(FAKE_DSB_RELEASE);
    return buffer_drop(buffer_of(self));
}

static HRESULT WINAPI buffer_get_status(IDirectSoundBuffer* self, DWORD* status) {
    FakeBuffer* b = buffer_of(self);
    HRESULT forced = 0;
    STAT_CALL(FAKE_DSB_GET_STATUS);
    if (!status) return DSERR_INVALIDPARAM;
    if (dead_buffer(b)) return DSERR_GENERIC;
    int fail = scripted(FAKE_DSB_GET_STATUS, &forced);
    if (fail && FAILED(forced)) {
        *status = 0xFFFFFFFFu; /* a failed query's output is not to be read */
        return forced;
    }
    *status = b->status;
    return fail ? forced : DS_OK;
}

static HRESULT WINAPI buffer_lock(IDirectSoundBuffer* self, DWORD offset, DWORD bytes, void** first,
                                  DWORD* first_bytes, void** second, DWORD* second_bytes,
                                  DWORD flags) {
    FakeBuffer* b = buffer_of(self);
    HRESULT forced = 0;
    STAT_CALL(FAKE_DSB_LOCK);
    /* The second pair of outputs may be null, which limits the client to ranges that come back in
       one piece. The outputs are cleared before any later check, so a failed Lock leaves no stale
       pointers in them. */
    if (!first || !first_bytes) return DSERR_INVALIDPARAM;
    *first = NULL;
    *first_bytes = 0;
    if (second) *second = NULL;
    if (second_bytes) *second_bytes = 0;
    if (dead_buffer(b)) return DSERR_GENERIC;
    int fail = scripted(FAKE_DSB_LOCK, &forced);
    if (fail && FAILED(forced)) return forced;
    if (b->status & DSBSTATUS_BUFFERLOST) return DSERR_BUFFERLOST;
    /* Only the length is replaced. A non-zero offset still counts, so locking all of a 1000-byte
       buffer from 300 gives 700 bytes and then 300 from the start. */
    if (flags & DSBLOCK_ENTIREBUFFER) bytes = b->bytes;
    /* A second Lock before Unlock is refused, since only one pair of pointers is remembered. A
       length above the buffer's size would make the wrapped part overlap the first. */
    if (b->locked || bytes == 0 || bytes > b->bytes || offset >= b->bytes)
        return DSERR_INVALIDPARAM;

    /* Bytes left before the buffer's end, capped at the request. In a 1000-byte buffer, offset 900
       with 300 bytes gives 100 here, and the other 200 come from the start. */
    DWORD one = b->bytes - offset < bytes ? b->bytes - offset : bytes;
    BYTE* start = b->samples->data + offset;
    BYTE* rest = b->samples->data; /* a range past the end wraps to the start */
    /* Splits a range that would otherwise be whole, to exercise the client's handling of the
       second part. With a split of 40, a 100-byte lock at 0 gives 40 bytes and then 60 starting at
       byte 40. A range that wraps anyway keeps its natural split. */
    if (one == bytes && lock_split && lock_split < bytes && second && second_bytes) {
        one = lock_split;
        rest = start + one;
    }
    /* The range needs two parts but the caller can take only one, so the call fails before the
       lock is recorded. */
    if (one < bytes && (!second || !second_bytes)) return DSERR_INVALIDPARAM;
    *first = start;
    *first_bytes = one;
    if (one < bytes) {
        *second = rest;
        *second_bytes = bytes - one;
    }
    b->locked = 1;
    b->lock_first = start;
    b->lock_first_bytes = one;
    b->lock_second = one < bytes ? rest : NULL;
    b->lock_second_bytes = bytes - one;
    /* Adds the full length of both parts; buffer_unlock adds what the client hands back, so a test
       can compare the totals. */
    stats.bytes_locked += bytes;
    return fail ? forced : DS_OK;
}

static HRESULT WINAPI buffer_unlock(IDirectSoundBuffer* self, void* first, DWORD first_bytes, void* second,
                                    DWORD second_bytes) {
    FakeBuffer* b = buffer_of(self);
    HRESULT forced = 0;
    STAT_CALL(FAKE_DSB_UNLOCK);
    if (dead_buffer(b)) return DSERR_GENERIC;
    /* The script is consulted before the arguments are checked, so a mismatched Unlock also uses
       up a countdown step. */
    int fail = scripted(FAKE_DSB_UNLOCK, &forced);
    /* The first pointer must be the one Lock returned, and neither length may exceed what was
       locked. Smaller lengths are accepted, as a client may have written less. The second pointer
       is compared only when its length is non-zero. */
    if (!b->locked || first != b->lock_first || first_bytes > b->lock_first_bytes ||
        (second_bytes && (second != b->lock_second || second_bytes > b->lock_second_bytes))) {
        stats.bad_unlocks++;
        return DSERR_INVALIDPARAM;
    }
    /* Reached with a scripted error as well: the lock ends and the bytes are counted, and only the
       result reports failure. */
    b->locked = 0;
    stats.bytes_unlocked += first_bytes + second_bytes;
    return fail ? forced : DS_OK;
}

static HRESULT WINAPI buffer_play(IDirectSoundBuffer* self, DWORD reserved1, DWORD priority, DWORD flags) {
    FakeBuffer* b = buffer_of(self);
    HRESULT forced = 0;
    STAT_CALL(FAKE_DSB_PLAY);
    if (dead_buffer(b)) return DSERR_GENERIC;
    int fail = scripted(FAKE_DSB_PLAY, &forced);
    if (fail && FAILED(forced)) return forced;
    if (reserved1 || priority) return DSERR_INVALIDPARAM;
    if (b->status & DSBSTATUS_BUFFERLOST) return DSERR_BUFFERLOST;
    /* No playback time passes here, so the playing bit stays until Stop, or until a test sets the
       status itself. */
    b->status |= DSBSTATUS_PLAYING | ((flags & DSBPLAY_LOOPING) ? DSBSTATUS_LOOPING : 0);
    b->plays++;
    stats.last_play_flags = flags;
    /* The distance between slots is the buffer's id. */
    stats.last_play_buffer = (int32_t)(b - buffers);
    return fail ? forced : DS_OK;
}

static HRESULT WINAPI buffer_stop(IDirectSoundBuffer* self) {
    FakeBuffer* b = buffer_of(self);
    HRESULT forced = 0;
    STAT_CALL(FAKE_DSB_STOP);
    if (dead_buffer(b)) return DSERR_GENERIC;
    int fail = scripted(FAKE_DSB_STOP, &forced);
    if (fail && FAILED(forced)) return forced;
    b->status &= ~(DWORD)(DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    return fail ? forced : DS_OK;
}

static HRESULT WINAPI buffer_set_current_position(IDirectSoundBuffer* self, DWORD position) {
    FakeBuffer* b = buffer_of(self);
    HRESULT forced = 0;
    STAT_CALL(FAKE_DSB_SET_CURRENT_POSITION);
    if (dead_buffer(b)) return DSERR_GENERIC;
    int fail = scripted(FAKE_DSB_SET_CURRENT_POSITION, &forced);
    if (fail && FAILED(forced)) return forced;
    /* Positions are byte offsets, so the buffer's length itself is already out of range. */
    if (position >= b->bytes) return DSERR_INVALIDPARAM;
    b->position = position;
    return fail ? forced : DS_OK;
}

static HRESULT WINAPI buffer_restore(IDirectSoundBuffer* self) {
    FakeBuffer* b = buffer_of(self);
    HRESULT forced = 0;
    STAT_CALL(FAKE_DSB_RESTORE);
    if (dead_buffer(b)) return DSERR_GENERIC;
    int fail = scripted(FAKE_DSB_RESTORE, &forced);
    if (fail && FAILED(forced)) return forced;
    /* A buffer that is not lost is left as it is and the call succeeds. The lost bit belongs to
       one buffer, but the fill below goes into shared samples, so its duplicates see it as well. */
    if (b->status & DSBSTATUS_BUFFERLOST) {
        b->status &= ~(DWORD)DSBSTATUS_BUFFERLOST;
        memset(b->samples->data, 0xCD, b->samples->bytes); /* contents are gone */
    }
    return fail ? forced : DS_OK;
}

/* Shared shape of SetPan, SetVolume and SetFrequency. */
static HRESULT set_param(IDirectSoundBuffer* self, int call, DWORD cap, int in_range) {
    FakeBuffer* b = buffer_of(self);
    HRESULT forced = 0;
    STAT_CALL(call);
    if (dead_buffer(b)) return DSERR_GENERIC;
    /* Recorded before the script and the checks, so a refused call also names its buffer. A call
       on a dead buffer leaves the earlier id. */
    stats.last_param_buffer = (int32_t)(b - buffers);
    int fail = scripted(call, &forced);
    if (fail && FAILED(forced)) return forced;
    if (!(b->flags & cap)) return DSERR_CONTROLUNAVAIL;
    if (!in_range) return DSERR_INVALIDPARAM;
    return fail ? forced : DS_OK;
}

static HRESULT WINAPI buffer_set_pan(IDirectSoundBuffer* self, LONG pan) {
    /* Kept before any check, so a test can see the value the client passed even when it was
       refused. */
    stats.last_pan = pan;
    HRESULT hr = set_param(self, FAKE_DSB_SET_PAN, DSBCAPS_CTRLPAN,
                           pan >= DSBPAN_LEFT && pan <= DSBPAN_RIGHT);
    if (SUCCEEDED(hr)) buffer_of(self)->pan = pan;
    return hr;
}

static HRESULT WINAPI buffer_set_volume(IDirectSoundBuffer* self, LONG volume) {
    stats.last_volume = volume;
    HRESULT hr = set_param(self, FAKE_DSB_SET_VOLUME, DSBCAPS_CTRLVOLUME,
                           volume >= DSBVOLUME_MIN && volume <= DSBVOLUME_MAX);
    if (SUCCEEDED(hr)) buffer_of(self)->volume = volume;
    return hr;
}

static HRESULT WINAPI buffer_set_frequency(IDirectSoundBuffer* self, DWORD frequency) {
    stats.last_frequency = frequency;
    /* 0 is DirectSound's request for the original rate and is accepted beside the range 100 to
       200000. It is stored as 0, not turned into the rate the buffer was created with. */
    HRESULT hr = set_param(self, FAKE_DSB_SET_FREQUENCY, DSBCAPS_CTRLFREQUENCY,
                           frequency == 0 || (frequency >= 100 && frequency <= 200000));
    if (SUCCEEDED(hr)) buffer_of(self)->frequency = frequency;
    return hr;
}

/* Methods the client has no business calling: counted, not done. Their
   parameters go unnamed, the types kept so the vtable checks them. */
#define NOT_MODELLED(counter) \
    {                         \
        STAT_CALL(counter);   \
        return E_NOTIMPL;     \
    }

static HRESULT WINAPI buffer_get_caps(IDirectSoundBuffer*, DSBCAPS*) NOT_MODELLED(FAKE_DSB_OTHER)
static HRESULT WINAPI buffer_get_current_position(IDirectSoundBuffer*, DWORD*, DWORD*) NOT_MODELLED(FAKE_DSB_OTHER)
static HRESULT WINAPI buffer_get_format(IDirectSoundBuffer*, WAVEFORMATEX*, DWORD, DWORD*)
    NOT_MODELLED(FAKE_DSB_OTHER)
static HRESULT WINAPI buffer_get_volume(IDirectSoundBuffer*, LONG*) NOT_MODELLED(FAKE_DSB_OTHER)
static HRESULT WINAPI buffer_get_pan(IDirectSoundBuffer*, LONG*) NOT_MODELLED(FAKE_DSB_OTHER)
static HRESULT WINAPI buffer_get_frequency(IDirectSoundBuffer*, DWORD*) NOT_MODELLED(FAKE_DSB_OTHER)
static HRESULT WINAPI buffer_initialize(IDirectSoundBuffer*, IDirectSound*, const DSBUFFERDESC*)
    NOT_MODELLED(FAKE_DSB_OTHER)
static HRESULT WINAPI buffer_set_format(IDirectSoundBuffer*, const WAVEFORMATEX*) NOT_MODELLED(FAKE_DSB_OTHER)

static const IDirectSoundBufferVtbl buffer_vtbl = {
    .QueryInterface = buffer_query_interface,
    .AddRef = buffer_add_ref,
    .Release = buffer_release,
    .GetCaps = buffer_get_caps,
    .GetCurrentPosition = buffer_get_current_position,
    .GetFormat = buffer_get_format,
    .GetVolume = buffer_get_volume,
    .GetPan = buffer_get_pan,
    .GetFrequency = buffer_get_frequency,
    .GetStatus = buffer_get_status,
    .Initialize = buffer_initialize,
    .Lock = buffer_lock,
    .Play = buffer_play,
    .SetCurrentPosition = buffer_set_current_position,
    .SetFormat = buffer_set_format,
    .SetVolume = buffer_set_volume,
    .SetPan = buffer_set_pan,
    .SetFrequency = buffer_set_frequency,
    .Stop = buffer_stop,
    .Unlock = buffer_unlock,
    .Restore = buffer_restore,
};

/* ---- IDirectSound3DBuffer ---- */

static HRESULT WINAPI d3_query_interface(IDirectSound3DBuffer* self, REFIID riid, void** out) {
    FakeBuffer* b = buffer_of_3d(self);
    /* Counted with the unmodelled 3D methods, not under an id of its own, and it does not consult
       the scripts. */
    STAT_CALL(FAKE_DS3D_OTHER);
    if (!out) return E_POINTER;
    *out = NULL;
    if (dead_buffer(b)) return DSERR_GENERIC;
    if (IsEqualGUID(riid, &iid_3d_buffer)) {
        b->refs++;
        b->refs_3d++;
        *out = self;
    } else if (IsEqualGUID(riid, &iid_buffer) || IsEqualGUID(riid, &iid_unknown)) {
        b->refs++;
        *out = b;
    } else {
        return E_NOINTERFACE;
    }
    return S_OK;
}

static ULONG WINAPI d3_add_ref(IDirectSound3DBuffer* self) {
    FakeBuffer* b = buffer_of_3d(self);
    STAT_CALL(FAKE_DS3D_ADDREF);
    if (dead_buffer(b)) return 0;
    b->refs_3d++;
    return (ULONG)++b->refs;
}

static ULONG WINAPI d3_release(IDirectSound3DBuffer* self) {
    FakeBuffer* b = buffer_of_3d(self);
    STAT_CALL(FAKE_DS3D_RELEASE);
    /* Checked apart from refs: once the 3D references are gone, another 3D release must not take
       one that belongs to the buffer interface. */
    if (b->refs_3d <= 0) {
        stats.bad_releases++;
        return 0;
    }
    b->refs_3d--;
    return buffer_drop(b);
}

/* This and the 3D methods that follow share one counter, so a test can see that some were called
   but not which. */
static HRESULT WINAPI d3_get_all_parameters(IDirectSound3DBuffer*, DS3DBUFFER*) NOT_MODELLED(FAKE_DS3D_OTHER)
static HRESULT WINAPI d3_get_cone_angles(IDirectSound3DBuffer*, DWORD*, DWORD*) NOT_MODELLED(FAKE_DS3D_OTHER)
static HRESULT WINAPI d3_get_cone_orientation(IDirectSound3DBuffer*, D3DVECTOR*) NOT_MODELLED(FAKE_DS3D_OTHER)
static HRESULT WINAPI d3_get_cone_outside_volume(IDirectSound3DBuffer*, LONG*) NOT_MODELLED(FAKE_DS3D_OTHER)
static HRESULT WINAPI d3_get_max_distance(IDirectSound3DBuffer*, D3DVALUE*) NOT_MODELLED(FAKE_DS3D_OTHER)
static HRESULT WINAPI d3_get_min_distance(IDirectSound3DBuffer*, D3DVALUE*) NOT_MODELLED(FAKE_DS3D_OTHER)
static HRESULT WINAPI d3_get_mode(IDirectSound3DBuffer*, DWORD*) NOT_MODELLED(FAKE_DS3D_OTHER)
static HRESULT WINAPI d3_get_position(IDirectSound3DBuffer*, D3DVECTOR*) NOT_MODELLED(FAKE_DS3D_OTHER)
static HRESULT WINAPI d3_get_velocity(IDirectSound3DBuffer*, D3DVECTOR*) NOT_MODELLED(FAKE_DS3D_OTHER)
static HRESULT WINAPI d3_set_all_parameters(IDirectSound3DBuffer*, const DS3DBUFFER*, DWORD)
    NOT_MODELLED(FAKE_DS3D_OTHER)
static HRESULT WINAPI d3_set_cone_angles(IDirectSound3DBuffer*, DWORD, DWORD, DWORD) NOT_MODELLED(FAKE_DS3D_OTHER)
static HRESULT WINAPI d3_set_cone_orientation(IDirectSound3DBuffer*, D3DVALUE, D3DVALUE, D3DVALUE, DWORD)
    NOT_MODELLED(FAKE_DS3D_OTHER)
static HRESULT WINAPI d3_set_cone_outside_volume(IDirectSound3DBuffer*, LONG, DWORD) NOT_MODELLED(FAKE_DS3D_OTHER)
static HRESULT WINAPI d3_set_max_distance(IDirectSound3DBuffer*, D3DVALUE, DWORD) NOT_MODELLED(FAKE_DS3D_OTHER)
static HRESULT WINAPI d3_set_min_distance(IDirectSound3DBuffer*, D3DVALUE, DWORD) NOT_MODELLED(FAKE_DS3D_OTHER)
static HRESULT WINAPI d3_set_mode(IDirectSound3DBuffer*, DWORD, DWORD) NOT_MODELLED(FAKE_DS3D_OTHER)
static HRESULT WINAPI d3_set_position(IDirectSound3DBuffer*, D3DVALUE, D3DVALUE, D3DVALUE, DWORD)
    NOT_MODELLED(FAKE_DS3D_OTHER)
static HRESULT WINAPI d3_set_velocity(IDirectSound3DBuffer*, D3DVALUE, D3DVALUE, D3DVALUE, DWORD)
    NOT_MODELLED(FAKE_DS3D_OTHER)

static const IDirectSound3DBufferVtbl buffer_3d_vtbl = {
    .QueryInterface = d3_query_interface,
    .AddRef = d3_add_ref,
    .Release = d3_release,
    .GetAllParameters = d3_get_all_parameters,
    .GetConeAngles = d3_get_cone_angles,
    .GetConeOrientation = d3_get_cone_orientation,
    .GetConeOutsideVolume = d3_get_cone_outside_volume,
    .GetMaxDistance = d3_get_max_distance,
    .GetMinDistance = d3_get_min_distance,
    .GetMode = d3_get_mode,
    .GetPosition = d3_get_position,
    .GetVelocity = d3_get_velocity,
    .SetAllParameters = d3_set_all_parameters,
    .SetConeAngles = d3_set_cone_angles,
    .SetConeOrientation = d3_set_cone_orientation,
    .SetConeOutsideVolume = d3_set_cone_outside_volume,
    .SetMaxDistance = d3_set_max_distance,
    .SetMinDistance = d3_set_min_distance,
    .SetMode = d3_set_mode,
    .SetPosition = d3_set_position,
    .SetVelocity = d3_set_velocity,
};

/* ---- IDirectSound ---- */

static int dead_device(FakeDevice* d) {
    /* The device's counterpart of dead_buffer, adding to the same counter. */
    if (d->used && d->refs > 0) return 0;
    stats.calls_on_dead++;
    return 1;
}

static HRESULT WINAPI device_query_interface(IDirectSound* self, REFIID riid, void** out) {
    FakeDevice* d = device_of(self);
    STAT_CALL(FAKE_DS_OTHER);
    if (!out) return E_POINTER;
    *out = NULL;
    if (dead_device(d)) return DSERR_GENERIC;
    if (!IsEqualGUID(riid, &iid_direct_sound) && !IsEqualGUID(riid, &iid_unknown))
        return E_NOINTERFACE;
    d->refs++;
    *out = d;
    return S_OK;
}

static ULONG WINAPI device_add_ref(IDirectSound* self) {
    FakeDevice* d = device_of(self);
    STAT_CALL(FAKE_DS_ADDREF);
    if (dead_device(d)) return 0;
    return (ULONG)++d->refs;
}

static ULONG WINAPI device_release(IDirectSound* self) {
    FakeDevice* d = device_of(self);
    STAT_CALL(FAKE_DS_RELEASE);
    if (!d->used || d->refs <= 0) {
        stats.bad_releases++;
        return 0;
    }
    if (--d->refs == 0) {
        /* Releasing the device frees no buffers. Those still referenced are counted, so a test can
           tell that the client let go of the device first; they keep working afterwards. */
        int index = (int)(d - devices);
        for (int i = 0; i < buffer_count; ++i)
            if (buffers[i].used && buffers[i].refs > 0 && buffers[i].device == index)
                stats.buffers_outliving_device++;
    }
    return (ULONG)d->refs;
}

static HRESULT WINAPI device_create_sound_buffer(IDirectSound* self, const DSBUFFERDESC* desc,
                                                 IDirectSoundBuffer** out, IUnknown* outer) {
    FakeDevice* d = device_of(self);
    HRESULT forced = 0;
    STAT_CALL(FAKE_DS_CREATE_SOUND_BUFFER);
    if (!out) return DSERR_INVALIDPARAM;
    *out = NULL;
    if (dead_device(d)) return DSERR_GENERIC;
    if (!desc) return DSERR_INVALIDPARAM;
    /* The description is recorded before the script and the checks, so a test can inspect one that
       was refused. */
    stats.last_desc_size = desc->dwSize;
    stats.last_desc_flags = desc->dwFlags;
    stats.last_desc_bytes = desc->dwBufferBytes;
    /* Only the pointer is kept, not the format behind it, so it may be dangling once the client's
       structure is gone. */
    stats.last_desc_format = desc->lpwfxFormat;
    int fail = scripted(FAKE_DS_CREATE_SOUND_BUFFER, &forced);
    if (fail && FAILED(forced)) return forced;
    if (outer) return DSERR_NOAGGREGATION;
    /* Both sizes of the structure are accepted, the shorter DSBUFFERDESC1 and the full one. The
       code below reads only fields that the two have in common. */
    if (desc->dwSize != sizeof(DSBUFFERDESC1) && desc->dwSize != sizeof(DSBUFFERDESC))
        return DSERR_INVALIDPARAM;
    const WAVEFORMATEX* format = desc->lpwfxFormat;
    if (!format || desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX)
        return DSERR_INVALIDPARAM;
    /* DirectSound allows 3D control on mono buffers only. */
    if ((desc->dwFlags & DSBCAPS_CTRL3D) && format->nChannels != 1) return DSERR_INVALIDPARAM;

    /* Allocated before a slot is taken, because slots are never given back: a failed allocation
       then uses up no id. The block is zeroed, so a new buffer reads as zeros. */
    Samples* samples =
        HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(Samples) + desc->dwBufferBytes);
    if (!samples) return DSERR_OUTOFMEMORY;
    FakeBuffer* b = new_buffer((int)(d - devices));
    if (!b) {
        HeapFree(GetProcessHeap(), 0, samples);
        return DSERR_OUTOFMEMORY;
    }
    samples->users = 1;
    samples->bytes = desc->dwBufferBytes;
    b->samples = samples;
    b->flags = desc->dwFlags;
    b->bytes = desc->dwBufferBytes;
    /* The rate the buffer would play at until SetFrequency changes it. */
    b->frequency = format->nSamplesPerSec;
    stats.buffers_created++;
    *out = (IDirectSoundBuffer*)b;
    return fail ? forced : DS_OK;
}

static HRESULT WINAPI device_duplicate_sound_buffer(IDirectSound* self, IDirectSoundBuffer* original,
                                                    IDirectSoundBuffer** out) {
    FakeDevice* d = device_of(self);
    HRESULT forced = 0;
    STAT_CALL(FAKE_DS_DUPLICATE_SOUND_BUFFER);
    if (!out) return DSERR_INVALIDPARAM;
    *out = NULL;
    if (dead_device(d)) return DSERR_GENERIC;
    int fail = scripted(FAKE_DS_DUPLICATE_SOUND_BUFFER, &forced);
    if (fail && FAILED(forced)) return forced;
    /* The argument is tested before anything is read through it, so null, a foreign pointer or a
       3D interface pointer is refused. */
    if (!original || !buffer_is_fake(original)) return DSERR_INVALIDPARAM;
    FakeBuffer* from = buffer_of(original);
    /* Besides failing, this counts the use of a released original in calls_on_dead. */
    if (dead_buffer(from)) return DSERR_INVALIDPARAM;
    FakeBuffer* b = new_buffer((int)(d - devices));
    if (!b) return DSERR_OUTOFMEMORY;
    b->duplicate_of = (int)(from - buffers);
    /* The duplicate shares the sample bytes, so writing through one is seen by the other, and its
       users count keeps them alive. Status, pan, volume, position and play count are its own and
       start at 0, whatever the original has. */
    b->samples = from->samples;
    b->samples->users++;
    b->flags = from->flags;
    b->bytes = from->bytes;
    b->frequency = from->frequency;
    stats.buffers_duplicated++;
    *out = (IDirectSoundBuffer*)b;
    return fail ? forced : DS_OK;
}

static HRESULT WINAPI device_set_cooperative_level(IDirectSound* self, HWND window, DWORD level) {
    FakeDevice* d = device_of(self);
    HRESULT forced = 0;
    STAT_CALL(FAKE_DS_SET_COOPERATIVE_LEVEL);
    if (dead_device(d)) return DSERR_GENERIC;
    /* Recorded before the script, so the window and level of a failed call can be read too. */
    stats.last_cooperative_window = window;
    stats.last_cooperative_level = level;
    int fail = scripted(FAKE_DS_SET_COOPERATIVE_LEVEL, &forced);
    if (fail && FAILED(forced)) return forced;
    return fail ? forced : DS_OK;
}

static HRESULT WINAPI device_get_caps(IDirectSound*, DSCAPS*) NOT_MODELLED(FAKE_DS_OTHER)
static HRESULT WINAPI device_compact(IDirectSound*) NOT_MODELLED(FAKE_DS_OTHER)
static HRESULT WINAPI device_get_speaker_config(IDirectSound*, DWORD*) NOT_MODELLED(FAKE_DS_OTHER)
static HRESULT WINAPI device_set_speaker_config(IDirectSound*, DWORD) NOT_MODELLED(FAKE_DS_OTHER)
static HRESULT WINAPI device_initialize(IDirectSound*, const GUID*) NOT_MODELLED(FAKE_DS_OTHER)

static const IDirectSoundVtbl device_vtbl = {
    .QueryInterface = device_query_interface,
    .AddRef = device_add_ref,
    .Release = device_release,
    .CreateSoundBuffer = device_create_sound_buffer,
    .GetCaps = device_get_caps,
    .DuplicateSoundBuffer = device_duplicate_sound_buffer,
    .SetCooperativeLevel = device_set_cooperative_level,
    .Compact = device_compact,
    .GetSpeakerConfig = device_get_speaker_config,
    .SetSpeakerConfig = device_set_speaker_config,
    .Initialize = device_initialize,
};

HRESULT WINAPI DirectSoundCreate(LPCGUID guid, LPDIRECTSOUND* out, LPUNKNOWN outer) {
    HRESULT forced = 0;
    STAT_CALL(FAKE_DS_CREATE);
    stats.last_create_guid = guid;
    if (!out) return DSERR_INVALIDPARAM;
    *out = NULL;
    int fail = scripted(FAKE_DS_CREATE, &forced);
    if (fail && FAILED(forced)) return forced;
    if (outer) return DSERR_NOAGGREGATION;
    /* Device slots are not reused either: after 8 creations further ones fail until a reset, even
       when all devices were released. */
    if (device_count >= MAX_DEVICES) return DSERR_OUTOFMEMORY;
    FakeDevice* d = &devices[device_count++];
    d->vtbl = &device_vtbl;
    d->used = 1;
    d->refs = 1;
    stats.devices_created++;
    *out = (LPDIRECTSOUND)d;
    return fail ? forced : DS_OK;
}

/* ---- control ---- */

void fake_dsound_reset(void) {
    for (int i = 0; i < buffer_count; ++i) {
        /* Duplicates share samples; free each block once. */
        if (buffers[i].samples) {
            Samples* s = buffers[i].samples;
            /* Starts at i itself, so the current buffer and each duplicate of it lose the pointer
               before the block is freed. The users count is ignored, because no buffer survives
               the reset. */
            for (int j = i; j < buffer_count; ++j)
                if (buffers[j].samples == s) buffers[j].samples = NULL;
            HeapFree(GetProcessHeap(), 0, s);
        }
    }
    memset(buffers, 0, sizeof buffers);
    memset(devices, 0, sizeof devices);
    /* Every slot gets its vtables back, not just those in use, so that a pointer kept from before
       the reset still reaches these methods. There it finds used at 0 and is counted as dead
       instead of calling through null. */
    for (int i = 0; i < FAKE_DS_MAX_BUFFERS; ++i) {
        buffers[i].vtbl = &buffer_vtbl;
        buffers[i].vtbl_3d = &buffer_3d_vtbl;
    }
    for (int i = 0; i < MAX_DEVICES; ++i) devices[i].vtbl = &device_vtbl;
    buffer_count = device_count = 0;
    memset(scripts, 0, sizeof scripts);
    memset(&stats, 0, sizeof stats);
    stats.last_play_buffer = -1;
    stats.last_param_buffer = -1;
    lock_split = 0;
}

/* Gives the index into the calls array of the stats, or -1 for null or an unknown name. */
int fake_dsound_call_id(const char* name) {
    if (!name) return -1;
    for (int i = 0; i < CALL_NAME_COUNT; ++i)
        if (strcmp(call_names[i].name, name) == 0) return call_names[i].id;
    return -1;
}

/* Returns 1 when the script was set, 0 for a null or unknown name or a call that cannot be made to
   fail. A negative nth gives the result to every call, a positive one to the nth call from now,
   and 0 disarms. Arming again replaces the earlier script. */
static int arm(const char* call, int nth, HRESULT hr, int usual) {
    for (int i = 0; i < CALL_NAME_COUNT; ++i) {
        if (!call || strcmp(call_names[i].name, call) != 0) continue;
        if (!call_names[i].usual_error) return 0;
        Script* s = &scripts[call_names[i].id];
        s->hr = usual ? call_names[i].usual_error : hr;
        s->always = nth < 0;
        s->countdown = nth > 0 ? nth : 0;
        return 1;
    }
    return 0;
}

int fake_dsound_fail(const char* call, int nth) {
    return arm(call, nth, 0, 1);
}

/* hr may also be a success code, which makes the call do its work and return that code. Calls
   without a usual error are refused here too. */
int fake_dsound_fail_hr(const char* call, int nth, int32_t hr) {
    return arm(call, nth, hr, 0);
}

/* Replaces the whole status of each live buffer, so bits left out, such as playing, are cleared.
   Buffers created later start at 0. */
void fake_dsound_set_status(uint32_t bits) {
    for (int i = 0; i < buffer_count; ++i)
        if (buffers[i].used && buffers[i].refs > 0) buffers[i].status = bits;
}

/* Unlike fake_dsound_set_status, this also writes to a released buffer. Returns 0 for an id not
   handed out yet. */
int fake_dsound_set_buffer_status(int id, uint32_t bits) {
    if (id < 0 || id >= buffer_count) return 0;
    buffers[id].status = bits;
    return 1;
}

void fake_dsound_set_lock_split(uint32_t first_bytes) {
    lock_split = first_bytes;
}

void fake_dsound_stats(FakeDsoundStats* out) {
    if (!out) return;
    /* The live figures are recounted from the slots on each query, so they are zeroed first; the
       other counters keep running from the last reset. */
    stats.live_devices = stats.device_refs = 0;
    stats.live_buffers = stats.live_3d = stats.buffer_refs = stats.refs_3d = 0;
    for (int i = 0; i < device_count; ++i) {
        if (devices[i].refs > 0) stats.live_devices++;
        stats.device_refs += devices[i].refs;
    }
    for (int i = 0; i < buffer_count; ++i) {
        if (buffers[i].refs > 0) stats.live_buffers++;
        if (buffers[i].refs_3d > 0) stats.live_3d++;
        stats.buffer_refs += buffers[i].refs;
        stats.refs_3d += buffers[i].refs_3d;
    }
    *out = stats;
}

int fake_dsound_buffer_info(int id, FakeDsoundBufferInfo* out) {
    if (!out) return 0;
    /* Cleared before the id is checked, so an unknown id leaves exists at 0 and no old values. */
    memset(out, 0, sizeof *out);
    if (id < 0 || id >= buffer_count) return 0;
    const FakeBuffer* b = &buffers[id];
    out->exists = 1;
    out->refs = b->refs;
    out->refs_3d = b->refs_3d;
    out->duplicate_of = b->duplicate_of;
    out->status = b->status;
    out->flags = b->flags;
    out->bytes = b->bytes;
    /* Points at the live sample bytes, not a copy. It is null once this buffer is released, and a
       pointer fetched earlier stays good only while some buffer shares the block. */
    out->memory = b->samples ? b->samples->data : NULL;
    out->plays = b->plays;
    out->pan = b->pan;
    out->volume = b->volume;
    out->frequency = b->frequency;
    out->position = b->position;
    return 1;
}

/* Counts slots handed out since the last reset, released ones included, so the valid ids run from
   0 to one less than this. */
int fake_dsound_buffer_count(void) {
    return buffer_count;
}
