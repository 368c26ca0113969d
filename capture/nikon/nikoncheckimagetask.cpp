#include "nikoncheckimagetask.h"

#include "cameradata.h"
#include "nikonmaid.h"

NikonCheckImageTask::NikonCheckImageTask(NikonMaid* backEnd) : QObject(backEnd), maid(backEnd) {}

void NikonCheckImageTask::start(CameraData* checked) { camera = checked; }
