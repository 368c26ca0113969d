// The control socket named by EDSDKSIM_CONTROL: an AF_UNIX stream socket (mode
// 0600) made when the library is loaded, served without blocking from inside SDK
// calls only, since handlers may only run there. One JSON object per line in, one
// reply line out per command; any number of clients.
#ifndef KL_SIM_EDSDKSIM_CONTROLSERVER_H
#define KL_SIM_EDSDKSIM_CONTROLSERVER_H

namespace controlserver {

// Accepts waiting clients and applies every whole line they sent. Never waits.
void poll();

} // namespace controlserver

#endif
