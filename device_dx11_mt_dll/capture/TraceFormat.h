// The trace file's vocabulary, shared by the capture in the DLL and by the
// replayer. docs/trace-format.md describes the same layout for other readers.
//
// A trace is a file header followed by blocks of records, all little-endian:
//   header: 8 bytes "KODXTRC\0", u16 major, u16 minor, u32 header size
//           (bytes from the file's start to the first block), u32 client
//           width, u32 client height, u32 first and u32 last frame
//           captured, two texts (library version, adapter description),
//           zeros, and the CRC-32 of the header's other bytes in its last
//           four (0 in a trace whose capture never closed).
//   block:  u32 "KOBK", u32 payload length, u32 CRC-32 of the payload,
//           u32 index of the block's first record, then whole records.
//   record: u32 payload length, u8 kind, u8 slot, u16 reserved (0), then
//           the payload: a sequence of typed values.
//   value:  u8 type, then per type: 'u' u32, 'i' i32, 'b' u8 (0 or 1),
//           'f' f32 bits, 'q' u64, 'h' u32 object handle (0: null),
//           'w' u64 window handle, 'n' nothing (a null pointer),
//           'd' u32 length + bytes, 's' u32 length + bytes (a text without
//           its terminating zero).
#pragma once

#include <cstddef>
#include <cstdint>

namespace ko_graph_dx11
{
namespace trace
{

const char     TRACE_MAGIC[8]      = {'K', 'O', 'D', 'X', 'T', 'R', 'C', '\0'};
const uint16_t TRACE_VERSION_MAJOR = 1;
const uint16_t TRACE_VERSION_MINOR = 0;
// The header is patched in place when the trace is closed (the client size
// is known only once the window side exists): its size is fixed.
const uint32_t TRACE_HEADER_SIZE   = 512;
const uint32_t TRACE_RECORD_HEADER = 8;
const uint32_t TRACE_BLOCK_MAGIC   = 0x4B424F4Bu; // "KOBK"
const uint32_t TRACE_BLOCK_HEADER  = 16;
// Fixed places in the header.
const uint32_t TRACE_HEADER_CLIENT_SIZE = 16;
const uint32_t TRACE_HEADER_CRC         = TRACE_HEADER_SIZE - 4;

// CRC-32 (the polynomial of zlib and PNG).
uint32_t Crc32(const void* pData, size_t uBytes, uint32_t uCrc = 0);

enum RecordKind : uint8_t
{
    // One interface slot that calls nothing back: arguments, the host bytes
    // it read, then its result and out values.
    REC_CALL         = 1,
    // A slot that may call the host back (notifications, include loader,
    // name-to-key function): arguments and host bytes here, the records of
    // the call-backs next, then REC_CALL_END with result and out values.
    REC_CALL_BEGIN   = 2,
    REC_CALL_END     = 3,
    // A notification the device sent (slot: its notification slot), the
    // host's calls made inside it, then REC_NOTIFY_END with its out values.
    REC_NOTIFY_BEGIN = 4,
    REC_NOTIFY_END   = 5,
    // The host's include loader or name-to-key function, answered
    // (slot: CALLBACK_*).
    REC_CALLBACK     = 6,
    // An export of the DLL (slot: EXPORT_*).
    REC_EXPORT       = 7,
};

enum CallbackSlot : uint8_t
{
    CALLBACK_INCLUDE_LOADER = 0, // name -> result, bytes
    CALLBACK_NAME_TO_KEY    = 1, // name -> key
};

enum ExportSlot : uint8_t
{
    EXPORT_DESTROY_DEVICE = 0, // DestroyRenderDeviceDX
    EXPORT_GET_STATS      = 1, // GetRenderDeviceStatsDX: uSize in; result, record out
};

enum ValueType : uint8_t
{
    VAL_U32    = 'u',
    VAL_I32    = 'i',
    VAL_BOOL   = 'b',
    VAL_F32    = 'f',
    VAL_U64    = 'q',
    VAL_HANDLE = 'h',
    VAL_WINDOW = 'w',
    VAL_NULL   = 'n',
    VAL_DATA   = 'd',
    VAL_TEXT   = 's',
};

// The slots that may call the host back: they are written as
// REC_CALL_BEGIN ... REC_CALL_END, every other slot as one REC_CALL.
inline bool SlotCallsBack(unsigned uSlot)
{
    return uSlot == 4 || uSlot == 5 || uSlot == 6 || uSlot == 7 || uSlot == 62 || uSlot == 63;
}

// Slot 0 (the destructor) is never recorded: DestroyRenderDeviceDX is.
const unsigned TRACE_SLOT_COUNT = 71;
const char*    SlotName(unsigned uSlot);
const char*    NotifySlotName(unsigned uSlot);
const char*    RecordKindName(unsigned uKind);

} // namespace trace
} // namespace ko_graph_dx11
