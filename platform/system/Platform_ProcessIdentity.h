// What tells a process apart from every other one for as long as the machine
// runs, including processes of other PID namespaces that share a folder with
// this one (containers over one /tmp): a process id alone names different
// processes in different namespaces, and names a new process once the old one
// has gone. Leftovers (temporary folders, interrupted saves) carry it so that a
// later run deletes only what belongs to a process that has certainly ended.
#pragma once

#include <cstdint>
#include <string>

struct ProcessIdentity {
    int pid = 0;                // as the process's own PID namespace numbers it
    uint64_t startTicks = 0;    // when it started, in clock ticks after the boot
    uint64_t pidNamespace = 0;  // the inode number of its PID namespace
    std::string boot;           // the first 12 hex digits of the kernel's boot id
};

// This process's identity; the boot is empty when /proc cannot tell it.
ProcessIdentity Platform_SelfIdentity();
// "PID-START-NAMESPACE-BOOT" (decimal numbers, the boot in hex): no blanks, no
// '/', '.' or '_', so that it can stand in a file name.
std::string Platform_IdentityText(const ProcessIdentity& identity);
// Reads that text back; false for anything else.
bool Platform_ParseIdentity(const std::string& text, ProcessIdentity* identity);
// True only when the process has certainly ended: it belonged to an earlier
// boot, or it was of this process's PID namespace and no process with its id
// and start runs there now (an ended one not yet reaped counts as ended).
// False whenever that cannot be known: another PID namespace of this boot
// (whose processes may be invisible here, or visible under other numbers), a
// /proc that shows another namespace than this process's own, or an identity
// or a /proc that cannot be read.
bool Platform_ProcessCertainlyGone(const ProcessIdentity& identity);
// Whether the file or folder (the link itself, never its target) was last
// changed before this machine booted: whatever process made it has ended. For
// leftovers that name only a process id. False when it cannot be told.
bool Platform_ChangedBeforeBoot(const char* path);
