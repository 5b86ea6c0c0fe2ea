#!/usr/bin/env python3
"""Runs a command as a container engine with its default profile starts it:
with the plain Linux persona (randomisation on, whatever the caller had) and
under the seccomp filter those profiles put on personality(), which answers
EPERM for every persona but the few they let through (the query and the
plain Linux ones), so that turning address-space randomisation off is
refused, and nothing else is.

    refuse_personality.py COMMAND [ARGS...]
"""
import ctypes
import os
import struct
import sys

# The personas Docker's and Podman's default profiles allow.
ALLOWED = (0x0, 0x8, 0x20000, 0x20008, 0xFFFFFFFF)

PER_LINUX = 0x0
PR_SET_NO_NEW_PRIVS = 38
PR_SET_SECCOMP = 22
SECCOMP_MODE_FILTER = 2
SECCOMP_RET_ALLOW = 0x7FFF0000
SECCOMP_RET_ERRNO = 0x00050000
EPERM = 1
AUDIT_ARCH_X86_64 = 0xC000003E
NR_PERSONALITY = 135  # x86_64

# classic BPF over struct seccomp_data { int nr; u32 arch; u64 ip; u64 args[6]; }
BPF_LD_W_ABS = 0x20
BPF_JEQ_K = 0x15
BPF_RET_K = 0x06
OFFSET_NR, OFFSET_ARCH, OFFSET_ARG0_LOW = 0, 4, 16


def program():
    """(code, jt, jf, k) per instruction; a jump counts the instructions it
    skips."""
    allowed = len(ALLOWED)
    insns = [
        (BPF_LD_W_ABS, 0, 0, OFFSET_ARCH),
        (BPF_JEQ_K, 0, 4 + allowed, AUDIT_ARCH_X86_64),  # another ABI: not ours to judge
        (BPF_LD_W_ABS, 0, 0, OFFSET_NR),
        (BPF_JEQ_K, 0, 2 + allowed, NR_PERSONALITY),
        (BPF_LD_W_ABS, 0, 0, OFFSET_ARG0_LOW),
    ]
    for i, persona in enumerate(ALLOWED):
        insns.append((BPF_JEQ_K, allowed - i, 0, persona))
    insns.append((BPF_RET_K, 0, 0, SECCOMP_RET_ERRNO | EPERM))
    insns.append((BPF_RET_K, 0, 0, SECCOMP_RET_ALLOW))
    return insns


def install():
    insns = program()
    raw = b"".join(struct.pack("=HBBI", *insn) for insn in insns)
    buffer = ctypes.create_string_buffer(raw, len(raw))

    class SockFprog(ctypes.Structure):
        _fields_ = [("len", ctypes.c_ushort), ("filter", ctypes.c_void_p)]

    fprog = SockFprog(len(insns), ctypes.cast(buffer, ctypes.c_void_p))
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.personality(ctypes.c_ulong(PER_LINUX)) == -1:
        raise OSError(ctypes.get_errno(), "personality(PER_LINUX)")
    libc.prctl.argtypes = [ctypes.c_int, ctypes.c_ulong, ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
    if libc.prctl(PR_SET_NO_NEW_PRIVS, 1, None, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_NO_NEW_PRIVS)")
    if libc.prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, ctypes.addressof(fprog), 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_SECCOMP)")


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    install()
    os.execvp(argv[1], argv[1:])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
