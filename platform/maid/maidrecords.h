/*
 * What a command's data pointer reaches: the size of the record each pointer
 * data type points to, and the commands that write through it. For whoever
 * must keep or copy that memory while the command is outstanding.
 */
#ifndef KL_PLATFORM_MAIDRECORDS_H
#define KL_PLATFORM_MAIDRECORDS_H

#include "maid/maid.h"

#include <cstddef>

/* Commands whose module writes its answer through the data pointer. */
inline bool maidWritesThroughData(ULONG command) {
    return command == kNkMAIDCommand_GetCapCount || command == kNkMAIDCommand_GetCapInfo ||
           command == kNkMAIDCommand_CapGet || command == kNkMAIDCommand_CapGetArray;
}

/* Bytes of the record a pointer data type points to (for the description
 * array, param descriptions); 0 for value types, none and the object record,
 * which lives as long as its object. The buffer an array or enumeration
 * record points to is not counted. */
inline std::size_t maidRecordSize(ULONG dataType, ULONG param) {
    switch (dataType) {
    case kNkMAIDDataType_BooleanPtr:
        return sizeof(UCHAR);
    case kNkMAIDDataType_IntegerPtr:
        return sizeof(SLONG);
    case kNkMAIDDataType_UnsignedPtr:
        return sizeof(ULONG);
    case kNkMAIDDataType_PointPtr:
        return sizeof(NkMAIDPoint);
    case kNkMAIDDataType_CallbackPtr:
        return sizeof(NkMAIDCallback);
    case kNkMAIDDataType_RangePtr:
        return sizeof(NkMAIDRange);
    case kNkMAIDDataType_ArrayPtr:
        return sizeof(NkMAIDArray);
    case kNkMAIDDataType_EnumPtr:
        return sizeof(NkMAIDEnum);
    case kNkMAIDDataType_CapInfoPtr:
        return std::size_t(param) * sizeof(NkMAIDCapInfo);
    default:
        return 0;
    }
}

/* The buffer an array or enumeration record points to: its bytes (count x
 * bytes per element), with the offset of pData in the record and pData
 * itself. 0 with offset 0 for other data types. */
inline std::size_t maidRecordBuffer(ULONG dataType, const void* record, std::size_t* pDataOffset,
                                    void** buffer) {
    *pDataOffset = 0;
    *buffer = nullptr;
    if (dataType == kNkMAIDDataType_ArrayPtr) {
        const auto* a = static_cast<const NkMAIDArray*>(record);
        *pDataOffset = offsetof(NkMAIDArray, pData);
        *buffer = a->pData;
        return std::size_t(a->ulElements) * a->wPhysicalBytes;
    }
    if (dataType == kNkMAIDDataType_EnumPtr) {
        const auto* e = static_cast<const NkMAIDEnum*>(record);
        *pDataOffset = offsetof(NkMAIDEnum, pData);
        *buffer = e->pData;
        return e->wPhysicalBytes > 0 ? std::size_t(e->ulElements) * std::size_t(e->wPhysicalBytes)
                                     : 0;
    }
    return 0;
}

#endif /* KL_PLATFORM_MAIDRECORDS_H */
