// Names the Nikon back end derives from numbers: the module bundle of a
// module type and the model name of a camera.
#ifndef KL_CAPTURE_NIKON_NIKONNAMES_H
#define KL_CAPTURE_NIKON_NIKONNAMES_H

#include <QString>

// "/<Name> Module.bundle" for module types 0..21, else empty (the module
// directory itself is then the bundle).
QString nikonBundleName(unsigned int moduleType);

// The model name by module type, replaced by the camera type value's name
// where that value is known; "Nikon Unknown" when neither is.
QString nikonCameraName(unsigned int moduleType, unsigned int cameraTypeValue);

#endif // KL_CAPTURE_NIKON_NIKONNAMES_H
