/* The wall clock moved on for one process, and nothing else: preloaded, it
 * adds to CLOCK_REALTIME (and gettimeofday and time) the seconds written in
 * the file that ZEGAR_PRZESUNIECIE names, read anew at every call, 0 while
 * the file is missing. The monotonic clock and every wait stay real, as
 * they do on a machine whose clock is set. (libfaketime moves the deadlines
 * of libVLC's timed waits with the wall clock, and libVLC then drops its
 * sound.) */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

static long przesuniecie(void) {
    const char* plik = getenv("ZEGAR_PRZESUNIECIE");
    if (plik == NULL) return 0;
    int fd = open(plik, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char bufor[32];
    ssize_t n = read(fd, bufor, sizeof bufor - 1);
    close(fd);
    if (n <= 0) return 0;
    bufor[n] = '\0';
    return strtol(bufor, NULL, 10);
}

int clock_gettime(clockid_t zegar, struct timespec* ts) {
    static int (*prawdziwy)(clockid_t, struct timespec*);
    if (prawdziwy == NULL) prawdziwy = (int (*)(clockid_t, struct timespec*))dlsym(RTLD_NEXT, "clock_gettime");
    int wynik = prawdziwy(zegar, ts);
    if (wynik == 0 && (zegar == CLOCK_REALTIME || zegar == CLOCK_REALTIME_COARSE)) ts->tv_sec += przesuniecie();
    return wynik;
}

int gettimeofday(struct timeval* restrict tv, void* restrict tz) {
    static int (*prawdziwy)(struct timeval*, void*);
    if (prawdziwy == NULL) prawdziwy = (int (*)(struct timeval*, void*))dlsym(RTLD_NEXT, "gettimeofday");
    int wynik = prawdziwy(tv, tz);
    if (wynik == 0) tv->tv_sec += przesuniecie();
    return wynik;
}

time_t time(time_t* t) {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    if (t != NULL) *t = ts.tv_sec;
    return ts.tv_sec;
}
