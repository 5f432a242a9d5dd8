/* A scripted stand-in for DirectSound: devices, secondary buffers and their
   3-D interfaces behind DirectSound's own vtables, with call counts, reference
   accounting and injectable failures. Built two ways: a static library whose
   DirectSoundCreate links straight into a test, and dsound.dll, whose
   DirectSoundCreate is export ordinal 1 and whose control functions below are
   exported by name (cdecl, undecorated). */
#ifndef FAKE_DSOUND_H
#define FAKE_DSOUND_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef FAKE_DSOUND_DLL
#define FAKE_DSOUND_CONTROL __declspec(dllexport)
#else
#define FAKE_DSOUND_CONTROL
#endif

/* Every method the fake counts, in the order of FakeDsoundStats.calls:
   X(id, name, error). The name is what fake_dsound_call_id and
   fake_dsound_fail take; error is what a scripted failure returns by default,
   0 for a method that cannot be made to fail (AddRef, Release). The *_OTHER
   entries count every method of their interface not listed. */
#define FAKE_DSOUND_METHODS(X)                                                        \
    X(FAKE_DS_CREATE, "DirectSoundCreate", DSERR_NODRIVER)                           \
    X(FAKE_DS_SET_COOPERATIVE_LEVEL, "SetCooperativeLevel", DSERR_GENERIC)           \
    X(FAKE_DS_CREATE_SOUND_BUFFER, "CreateSoundBuffer", DSERR_GENERIC)               \
    X(FAKE_DS_DUPLICATE_SOUND_BUFFER, "DuplicateSoundBuffer", DSERR_GENERIC)         \
    X(FAKE_DS_ADDREF, "IDirectSound::AddRef", 0)                                     \
    X(FAKE_DS_RELEASE, "IDirectSound::Release", 0)                                   \
    X(FAKE_DS_OTHER, "IDirectSound::other", 0)                                       \
    X(FAKE_DSB_QUERY_INTERFACE, "QueryInterface", E_NOINTERFACE)                     \
    X(FAKE_DSB_ADDREF, "IDirectSoundBuffer::AddRef", 0)                              \
    X(FAKE_DSB_RELEASE, "IDirectSoundBuffer::Release", 0)                            \
    X(FAKE_DSB_GET_STATUS, "GetStatus", DSERR_GENERIC)                               \
    X(FAKE_DSB_LOCK, "Lock", DSERR_GENERIC)                                          \
    X(FAKE_DSB_UNLOCK, "Unlock", DSERR_GENERIC)                                      \
    X(FAKE_DSB_PLAY, "Play", DSERR_GENERIC)                                          \
    X(FAKE_DSB_STOP, "Stop", DSERR_GENERIC)                                          \
    X(FAKE_DSB_SET_CURRENT_POSITION, "SetCurrentPosition", DSERR_GENERIC)            \
    X(FAKE_DSB_RESTORE, "Restore", DSERR_GENERIC)                                    \
    X(FAKE_DSB_SET_PAN, "SetPan", DSERR_GENERIC)                                     \
    X(FAKE_DSB_SET_VOLUME, "SetVolume", DSERR_GENERIC)                               \
    X(FAKE_DSB_SET_FREQUENCY, "SetFrequency", DSERR_GENERIC)                         \
    X(FAKE_DSB_OTHER, "IDirectSoundBuffer::other", 0)                                \
    X(FAKE_DS3D_ADDREF, "IDirectSound3DBuffer::AddRef", 0)                           \
    X(FAKE_DS3D_RELEASE, "IDirectSound3DBuffer::Release", 0)                         \
    /* QueryInterface of the 3-D interface included */                               \
    X(FAKE_DS3D_OTHER, "IDirectSound3DBuffer::other", 0)

enum FakeDsoundCall {
#define FAKE_DSOUND_CALL_ID(id, name, error) id,
    FAKE_DSOUND_METHODS(FAKE_DSOUND_CALL_ID)
#undef FAKE_DSOUND_CALL_ID
    FAKE_DS_CALL_COUNT = 32 /* room in the stats; ids above stay free */
};

/* Buffer ids are not reused before a reset; past this many, CreateSoundBuffer
   and DuplicateSoundBuffer answer DSERR_OUTOFMEMORY. */
#define FAKE_DS_MAX_BUFFERS 256

typedef struct FakeDsoundStats {
    /* Objects still referenced. A buffer kept only by its 3-D interface counts
       as live. */
    int32_t live_devices;
    int32_t live_buffers;
    int32_t live_3d;     /* buffers with 3-D interface references outstanding */
    int32_t device_refs; /* sum of device reference counts */
    int32_t buffer_refs; /* sum of buffer reference counts, 3-D ones included */
    int32_t refs_3d;     /* references held through 3-D interfaces */
    /* What was handed out since the last reset. */
    int32_t devices_created;
    int32_t buffers_created;    /* by CreateSoundBuffer */
    int32_t buffers_duplicated; /* by DuplicateSoundBuffer */
    int32_t interfaces_3d;      /* 3-D interfaces handed out by QueryInterface */
    /* Misuse, all zero for a well-behaved client. */
    int32_t bad_releases;             /* Release with no reference left */
    int32_t calls_on_dead;            /* any method on a released object */
    int32_t buffers_outliving_device; /* live buffers when a device's last reference went */
    int32_t bad_unlocks;              /* Unlock not matching the Lock */
    int32_t failures_injected;
    uint32_t calls[FAKE_DS_CALL_COUNT];
    uint32_t bytes_locked;   /* region lengths handed out by Lock */
    uint32_t bytes_unlocked; /* region lengths given back to Unlock */
    uint32_t last_play_flags;
    int32_t last_play_buffer; /* buffer id, -1 before any Play */
    int32_t last_pan;
    int32_t last_volume;
    uint32_t last_frequency;
    int32_t last_param_buffer; /* buffer id of the last SetPan/Volume/Frequency */
    uint32_t last_desc_size;   /* CreateSoundBuffer's description */
    uint32_t last_desc_flags;
    uint32_t last_desc_bytes;
    const void* last_desc_format;
    const void* last_create_guid; /* DirectSoundCreate's device GUID pointer */
    void* last_cooperative_window;
    uint32_t last_cooperative_level;
} FakeDsoundStats;

typedef struct FakeDsoundBufferInfo {
    int32_t exists; /* the id was handed out since the reset */
    int32_t refs;   /* 3-D references included */
    int32_t refs_3d;
    int32_t duplicate_of;  /* id of the original, or -1 */
    uint32_t status;       /* DSBSTATUS_* bits GetStatus reports */
    uint32_t flags;        /* DSBCAPS_* from the description */
    uint32_t bytes;        /* buffer size */
    const uint8_t* memory; /* the sample memory, shared with duplicates */
    uint32_t plays;
    int32_t pan;
    int32_t volume;
    uint32_t frequency;
    uint32_t position; /* last SetCurrentPosition */
} FakeDsoundBufferInfo;

/* Forgets every object (releasing nothing on the client's behalf), every
   script and every count. */
FAKE_DSOUND_CONTROL void fake_dsound_reset(void);

/* The method id of a name listed in FakeDsoundCall, or -1. */
FAKE_DSOUND_CONTROL int fake_dsound_call_id(const char* name);

/* Makes the nth call of a method from now on fail (nth 1 = the next call),
   once; nth -1 makes every call from now on fail, 0 disarms. A failing call
   does nothing, writes null into its interface output and returns the
   method's usual error (DSERR_NODRIVER for DirectSoundCreate, E_NOINTERFACE
   for QueryInterface, DSERR_GENERIC for the rest). Returns 0 for an unknown
   name or a method that cannot fail. */
FAKE_DSOUND_CONTROL int fake_dsound_fail(const char* call, int nth);
/* The same with a chosen result. A non-negative result does the call's work
   and then returns it (for example S_FALSE from QueryInterface). */
FAKE_DSOUND_CONTROL int fake_dsound_fail_hr(const char* call, int nth, int32_t hr);

/* Sets the status bits of every live buffer (1 playing, 2 lost, 4 looping).
   Buffers made later start at 0. Play sets the playing bit (and looping),
   Stop clears both, Restore clears lost; a lost buffer refuses Lock and Play
   with DSERR_BUFFERLOST and loses its contents at Restore (filled with 0xCD). */
FAKE_DSOUND_CONTROL void fake_dsound_set_status(uint32_t bits);
/* The same for one buffer id (ids count buffers from 0 in the order they are
   made, duplicates included). Returns 0 for an unknown id. */
FAKE_DSOUND_CONTROL int fake_dsound_set_buffer_status(int id, uint32_t bits);

/* Lock hands the range out as two regions, the first first_bytes long
   (0: one region, the default). */
FAKE_DSOUND_CONTROL void fake_dsound_set_lock_split(uint32_t first_bytes);

FAKE_DSOUND_CONTROL void fake_dsound_stats(FakeDsoundStats* out);
/* Returns 0 (and clears *out) for an id never handed out. */
FAKE_DSOUND_CONTROL int fake_dsound_buffer_info(int id, FakeDsoundBufferInfo* out);
/* Number of buffer ids handed out since the reset. */
FAKE_DSOUND_CONTROL int fake_dsound_buffer_count(void);

#ifdef __cplusplus
}
#endif

#endif
