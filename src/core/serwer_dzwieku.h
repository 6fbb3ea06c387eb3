#pragma once

#include <QString>

// Whether the desktop's sound server (PulseAudio, or PipeWire's service in
// its place) takes connections on its local socket. Asking costs a connect
// to a local socket and nothing more.
enum class SerwerDzwieku {
    Nieznany,     // no socket to ask: no PulseAudio here (ALSA alone), or one over TCP
    Niedostepny,  // its socket is there (or named) and nobody takes connections on it
    Dostepny,
};

// The socket's path: the first local entry of PULSE_SERVER ("unix:/path",
// "/path", with an optional "{machine id}" before it) when it is set, else
// the session's default under XDG_RUNTIME_DIR. Empty when there is none.
QString gniazdo_serwera_dzwieku(const QString& pulse_server, const QString& runtime_dir);

// Asks the socket that the environment names.
SerwerDzwieku stan_serwera_dzwieku();
