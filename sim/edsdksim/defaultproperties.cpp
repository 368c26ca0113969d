/*
 * Lists the properties every simulated camera begins with, one entry per property: its ID, data
 * type, starting numeric value, whether it is read-only, and the values offered as options. The
 * two text entries carry value 0 and no options. A few numeric entries, and the point-typed zoom
 * position, also have an empty option list.
 */
#include "defaultproperties.h"

const DefaultProperty kDefaultProperties[] = {
    {kEdsPropID_ProductName, kEdsDataType_String, 0, true, {}},
    {kEdsPropID_FirmwareVersion, kEdsDataType_String, 0, true, {}},
    {kEdsPropID_SaveTo, kEdsDataType_UInt32, kEdsSaveTo_Camera, false, {1, 2, 3}},
    // Large fine JPEG only: no bit of 0xF0 set, so a shot delivers one image.
    {kEdsPropID_ImageQuality, kEdsDataType_UInt32, 0x0013ff0f, false,
     {0x0013ff0f, 0x0012ff0f, 0x0113ff0f, 0x00640f0f, 0x00640013}},
    {kEdsPropID_AEMode, kEdsDataType_UInt32, 1, false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13}},
    {kEdsPropID_DriveMode, kEdsDataType_UInt32, 0, false, {0, 1, 2}},
    {kEdsPropID_ISOSpeed, kEdsDataType_UInt32, 0x48, false, {0x00, 0x48, 0x50, 0x58, 0x60, 0x68, 0x70}},
    {kEdsPropID_Av, kEdsDataType_UInt32, 0x30, false, {0x20, 0x25, 0x28, 0x2b, 0x30, 0x35, 0x38, 0x40}},
    {kEdsPropID_Tv, kEdsDataType_UInt32, 0x68, false, {0x4b, 0x53, 0x5b, 0x60, 0x63, 0x68, 0x6b, 0x70, 0x75, 0x78}},
    {kEdsPropID_Evf_OutputDevice, kEdsDataType_UInt32, kEdsEvfOutputDevice_TFT, false, {}},
    {kEdsPropID_Evf_Mode, kEdsDataType_UInt32, 0, false, {0, 1}},
    {kEdsPropID_Evf_DepthOfFieldPreview, kEdsDataType_UInt32, 0, false, {0, 1}},
    {kEdsPropID_Evf_Zoom, kEdsDataType_UInt32, kEdsEvfZoom_Fit, false, {kEdsEvfZoom_Fit, kEdsEvfZoom_x5}},
    {kEdsPropID_Evf_ZoomPosition, kEdsDataType_Point, 0, false, {}},
    {kEdsPropID_Evf_AFMode, kEdsDataType_UInt32, 0, false, {0, 1, 2}},
};

// The header declares the array without a bound, so other files cannot take its size; the count is
// taken here with sizeof, and adding an entry above updates it with no other change.
const int kDefaultPropertyCount = sizeof(kDefaultProperties) / sizeof(kDefaultProperties[0]);
