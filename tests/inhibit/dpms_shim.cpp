/* An X server's DPMS for a program preloaded with this library, where the
 * server (Xvfb) has none: the extension answers as present and capable,
 * keeps its state in the process, and every change is written as one line
 * to the file named by $DPMS_LOG: "enable", "disable", "timeouts STANDBY
 * SUSPEND OFF", "force LEVEL". Shows what a power manager does to the
 * screen's power saving. */
#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

#include <cstdio>
#include <cstdlib>

namespace {

BOOL enabled = True;
CARD16 standby_s = 600, suspend_s = 600, off_s = 600;

void record(const char* what, unsigned a = 0, unsigned b = 0, unsigned c = 0, int numbers = 0) {
    const char* path = std::getenv("DPMS_LOG");
    std::FILE* f = path ? std::fopen(path, "a") : nullptr;
    if (!f) return;
    std::fputs(what, f);
    const unsigned n[] = {a, b, c};
    for (int i = 0; i < numbers; ++i) std::fprintf(f, " %u", n[i]);
    std::fputc('\n', f);
    std::fclose(f);
}

}  // namespace

extern "C" {

Bool DPMSQueryExtension(Display* d, int* event_base, int* error_base) {
    (void)d;
    *event_base = 0;
    *error_base = 0;
    return True;
}

Status DPMSGetVersion(Display* d, int* major, int* minor) {
    (void)d;
    *major = 1;
    *minor = 1;
    return 1;
}

Bool DPMSCapable(Display* d) {
    (void)d;
    return True;
}

Status DPMSSetTimeouts(Display* d, CARD16 standby, CARD16 suspend, CARD16 off) {
    (void)d;
    standby_s = standby;
    suspend_s = suspend;
    off_s = off;
    record("timeouts", standby, suspend, off, 3);
    return 1;
}

Bool DPMSGetTimeouts(Display* d, CARD16* standby, CARD16* suspend, CARD16* off) {
    (void)d;
    *standby = standby_s;
    *suspend = suspend_s;
    *off = off_s;
    return True;
}

Status DPMSEnable(Display* d) {
    (void)d;
    enabled = True;
    record("enable");
    return 1;
}

Status DPMSDisable(Display* d) {
    (void)d;
    enabled = False;
    record("disable");
    return 1;
}

Status DPMSForceLevel(Display* d, CARD16 level) {
    (void)d;
    record("force", level, 0, 0, 1);
    return 1;
}

Status DPMSInfo(Display* d, CARD16* power_level, BOOL* state) {
    (void)d;
    *power_level = DPMSModeOn;
    *state = enabled;
    return 1;
}

}  // extern "C"
