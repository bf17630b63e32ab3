#!/usr/bin/env python3
"""Prints the first port of a block of COUNT consecutive ports that are free on 127.0.0.1 and ::1.

The block lies outside the kernel's ephemeral range, so that neither a client socket nor a server of
another build tree can hold one of its ports. Usage: free-port-block.py COUNT
"""
import random
import socket
import sys


def free(port):
    for family, host in ((socket.AF_INET, "127.0.0.1"), (socket.AF_INET6, "::1")):
        s = socket.socket(family, socket.SOCK_STREAM)
        try:
            s.bind((host, port))
        except OSError:
            return False
        finally:
            s.close()
    return True


count = int(sys.argv[1])
rng = random.SystemRandom()
while True:
    base = rng.randrange(10000, 32000 - count)
    if all(free(base + i) for i in range(count)):
        print(base)
        break
