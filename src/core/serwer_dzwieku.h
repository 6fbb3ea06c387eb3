#pragma once

#include <QString>

// Whether the desktop's sound server (PulseAudio, or PipeWire's service in
// its place) answers on its local socket. Taking the connection is not
// enough: systemd holds the socket of a server that is away (restarting, or
// not yet started) and queues connections on it, and a client that
// connects then waits for an answer that comes only when the server is back.
// So the server is asked to speak: its answer to a client's first request.
enum class SerwerDzwieku {
    Nieznany,     // no socket to ask: no PulseAudio here (ALSA alone), or one over TCP
    Niedostepny,  // its socket is there (or named) and nobody answers on it
    Dostepny,
};

// The socket's path: the first local entry of PULSE_SERVER ("unix:/path",
// "/path", with an optional "{machine id}" before it) when it is set, else
// the session's default under XDG_RUNTIME_DIR. Empty when there is none.
QString gniazdo_serwera_dzwieku(const QString& pulse_server, const QString& runtime_dir);

// How long a server that has taken the connection has to answer. A running
// one answers at once; past this the socket is taken for held.
inline constexpr int kOdpowiedzSerweraMs = 50;

// Asks the socket that the environment names. Blocks for at most
// kOdpowiedzSerweraMs, and only when the socket takes the connection.
SerwerDzwieku stan_serwera_dzwieku();

// Asks the socket at `sciezka`: Niedostepny when nobody takes the connection
// or nobody answers within `czekaj_ms`.
SerwerDzwieku zapytaj_serwer_dzwieku(const QByteArray& sciezka, int czekaj_ms = kOdpowiedzSerweraMs);
