// Control verbs shared by the control socket and edsdksim_control.
#ifndef KL_SIM_EDSDKSIM_SIMCONTROL_H
#define KL_SIM_EDSDKSIM_SIMCONTROL_H

#include <QByteArray>

namespace simcontrol {

// Applies one JSON command line and answers the reply line (without line end).
QByteArray apply(const QByteArray &line);

} // namespace simcontrol

#endif
