#!/usr/bin/env python3
"""The tree's one format: fails on a C or C++ file that clang-format would change.

usage: check_format.py <repository root> [clang-format]

The files are the repository's own (git ls-files where the tree is a clone,
else every file under the product, stand-in and test folders). The format is
the checked-in .clang-format; Debian's clang-format 14 is the one it is kept
with, since other versions break lines differently.
"""
import concurrent.futures
import os
import re
import subprocess
import sys

SUFFIXES = ('.cpp', '.h', '.c', '.hpp', '.cc', '.cxx', '.inl')
FOLDERS = ('base', 'app', 'kit', 'uikit', 'disk', 'net', 'BLL', 'UI', 'standins', 'tests')
WANTED_MAJOR = 14


def tree_files(root):
    try:
        out = subprocess.run(['git', '-C', root, 'ls-files', '-z'], check=True, capture_output=True).stdout
        names = [n for n in out.decode('utf-8').split('\0') if n]
    except (OSError, subprocess.CalledProcessError):
        names = []
        for top in FOLDERS:
            for dirpath, dirnames, filenames in os.walk(os.path.join(root, top)):
                dirnames.sort()
                names += [os.path.relpath(os.path.join(dirpath, f), root) for f in sorted(filenames)]
    return [n for n in names if n.endswith(SUFFIXES) and os.path.isfile(os.path.join(root, n))]


def would_change(tool, root, names):
    result = subprocess.run([tool, '--dry-run', '--Werror', '--style=file'] + names, cwd=root,
                            capture_output=True, text=True)
    if result.returncode == 0:
        return []
    found = set(re.findall(r'^(.+?):\d+:\d+: error:', result.stderr, re.M))
    return sorted(found) or names


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    root = os.path.abspath(sys.argv[1])
    tool = sys.argv[2] if len(sys.argv) > 2 else 'clang-format'
    try:
        version = subprocess.run([tool, '--version'], check=True, capture_output=True, text=True).stdout
    except (OSError, subprocess.CalledProcessError) as error:
        print(f'check_format: {tool} cannot be run ({error}); scripts/install-host-packages.sh installs it')
        return 1
    major = re.search(r'version (\d+)\.', version)
    if not major or int(major.group(1)) != WANTED_MAJOR:
        print(f'check_format: the tree is kept with clang-format {WANTED_MAJOR}, found: {version.strip()}')
        return 1
    names = tree_files(root)
    batches = [names[i:i + 40] for i in range(0, len(names), 40)]
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 4) as pool:
        changed = [n for found in pool.map(lambda b: would_change(tool, root, b), batches) for n in found]
    if changed:
        print('check_format: clang-format would change these files (run clang-format -i on them):')
        for name in changed:
            print('  ' + name)
        return 1
    print(f'check_format: {len(names)} files as clang-format writes them')
    return 0


if __name__ == '__main__':
    sys.exit(main())
