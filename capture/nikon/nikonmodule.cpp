// Opening and closing MAID modules.
#include "nikonmaid.h"

#include "Function.h"
#include "cameradata.h"
#include "nikonnames.h"

#include <QDebug>

#include <cstdlib>

quint32 NikonMaid::InitializeSDK(QString moduleDirectory, quint32 moduleType)
{
    const QString path = moduleDirectory + nikonBundleName(moduleType);

    auto* module = static_cast<LPRefObj>(calloc(1, sizeof(tagRefObj)));
    if (!module) {
        qDebug() << "There is not enough memory.";
        return 0;
    }
    if (Load_Module(module, path) != 0) {
        qDebug() << "Failed in loading L" << path;
        free(module);
        return 0;
    }
    InitRefObj(module);

    auto* object = static_cast<LPNkMAIDObject>(calloc(1, sizeof(NkMAIDObject)));
    if (!object) {
        qDebug() << "There is not enough memory.";
        dropModule(module);
        return 0;
    }
    module->object = object;
    module->maid = this;
    object->refClient = module;

    const NKERROR opened = module->entryPoint(nullptr, kNkMAIDCommand_Open, 0, kNkMAIDDataType_ObjectPtr,
                                              reinterpret_cast<NKPARAM>(object), nullptr, nullptr);
    if (opened != kNkMAIDResult_NoError) {
        qDebug() << "Module object can't be opened.";
        // Nothing is open in the module: only the bundle is let go of.
        free(module->object);
        module->object = nullptr;
        dropModule(module);
        return 0;
    }

    // From here on the module object is open (and from SetProc on it may call
    // back with this record), so a failure closes it before the record goes.
    if (!EnumCapabilities(module, &module->capCount, &module->capArray)) {
        qDebug() << "Failed in enumeration of capabilities.";
        dropModule(module);
        return 0;
    }
    if (!SetProc(module)) {
        qDebug() << "Failed in setting a call back function.";
        dropModule(module);
        return 0;
    }
    if (CheckCapabilityOperation(module, kNkMAIDCapability_ModuleMode, kNkMAIDCapOperation_Set) &&
        !Command_CapSet(module, kNkMAIDCapability_ModuleMode, kNkMAIDDataType_Unsigned, 1)) {
        qDebug() << "Failed in setting kNkMAIDCapability_ModuleMode.";
        dropModule(module);
        return 0;
    }

    const quint32 handle = issueHandle();
    openModules.insert(handle, module);
    return handle;
}

qint32 NikonMaid::TerminateSDK(quint32 module)
{
    LPRefObj record = moduleRecord(module);
    if (!record)
        return 0;
    openModules.remove(module);
    // The cameras lose their handles and their sources before the tree is
    // closed, so no record can reach a source that is gone.
    const QList<CameraData*> cameras = openCameras.values();
    for (CameraData* camera : cameras) {
        if (camera->moduleHandle == module)
            retireCamera(camera);
    }
    return dropModule(record) ? 0 : 1;
}
