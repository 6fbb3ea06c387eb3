#!/usr/bin/env python3
"""A listening Unix socket held for a service, as a systemd socket unit holds
one, and handed to the service at each of its starts.

  socket_holder.py PATH PIDFILE COMMAND...

Binds and listens on PATH, starts COMMAND at once with the socket as file
descriptor 3 (LISTEN_FDS=1, LISTEN_PID its own pid: sd_listen_fds's
protocol), and starts it again on each SIGUSR1 while it is not running. The
running one's pid is written to PIDFILE. Connections made while no service
runs wait in the socket's queue, as they do under systemd. On SIGTERM ends
the service and itself.
"""
import os
import signal
import socket
import subprocess
import sys

LISTEN_FD = 3


def main():
    path, pidfile, command = sys.argv[1], sys.argv[2], sys.argv[3:]
    if os.path.exists(path):
        os.unlink(path)
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    sock.bind(path)
    sock.listen(128)
    if sock.fileno() != LISTEN_FD:
        os.dup2(sock.fileno(), LISTEN_FD)
    service = None

    def start():
        nonlocal service
        if service is not None and service.poll() is None:
            return
        env = dict(os.environ, LISTEN_FDS="1")
        # LISTEN_PID must name the service itself: the shell's pid, which exec keeps.
        service = subprocess.Popen(["sh", "-c", 'LISTEN_PID=$$ exec "$0" "$@"', *command],
                                   env=env, pass_fds=(LISTEN_FD,))
        with open(pidfile + ".new", "w") as f:
            f.write(f"{service.pid}\n")
        os.rename(pidfile + ".new", pidfile)

    def stop(*_):
        if service is not None and service.poll() is None:
            service.terminate()
            service.wait()
        os.unlink(path)
        sys.exit(0)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    signal.signal(signal.SIGUSR1, lambda *_: start())
    # A killed service is reaped at once: its pid then names nothing.
    signal.signal(signal.SIGCHLD, lambda *_: service is not None and service.poll())
    start()
    while True:
        signal.pause()


if __name__ == "__main__":
    main()
