#ifndef KINOLOOP_HELPERPROGRAM_H
#define KINOLOOP_HELPERPROGRAM_H

// The build-time choices that make the one host body into one of the two
// programs. Exactly one of KL_PROGRAM_NIKON / KL_PROGRAM_CANON is defined by
// the build for every file of a program's helper library.

#if defined(KL_PROGRAM_NIKON) == defined(KL_PROGRAM_CANON)
#error "define exactly one of KL_PROGRAM_NIKON and KL_PROGRAM_CANON"
#endif

#if defined(KL_PROGRAM_NIKON)
class NikonMaidHandler;
using KLRequestHandler = NikonMaidHandler;
#define KL_SERVER_WORD "NIKON"
#define KL_REQUEST_ROLE "NikonMaid"
#define KL_CALLBACK_ROLE "NikonMaidCallback"
#else
class CanonEdsHandler;
using KLRequestHandler = CanonEdsHandler;
#define KL_SERVER_WORD "CANON"
#define KL_REQUEST_ROLE "CanonEdsRemote"
#define KL_CALLBACK_ROLE "CanonEdsRemoteCallback"
#endif

#define KL_CONTROL_ROLE "Control"

#endif
