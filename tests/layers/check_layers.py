#!/usr/bin/env python3
"""The libraries' layers: which library may include which, checked on the tree.

usage: check_layers.py <repository root>

Every source file of the program and of the stand-ins belongs to one library:
the library whose CMake source list names it (a header goes with its .cpp),
else the library named after its folder. A file may include headers of its
own library and of the libraries its row of LAYERS names, always rooted at
the repository ("disk/DiskIo.h"); a product library may link only those
libraries too, and no library puts a folder of the tree other than the
repository root on its consumers' include path. Test files are not bound to
the layers, but their includes are rooted as well.

Run without arguments, the checker runs its own cases on small trees.
"""
import os
import re
import shutil
import sys
import tempfile
import unittest

# Library -> the libraries whose headers it may include and which it may
# link. The lowest first; a library's own headers are always allowed.
LAYERS = {
    'base': set(),
    # The binary interfaces of the outside modules (header-only), shared by
    # the program and its stand-ins.
    'module_interfaces': set(),
    # WMI, registry and INI access, which the runtime's settings stand on.
    'BLL_access': {'base'},
    'app': {'base', 'BLL_access'},
    'kit': {'base'},
    'disk': {'base'},
    'uikit_theme': {'base'},
    'net': {'base', 'app', 'BLL_access', 'module_interfaces'},
    'BLL_probes': {'base', 'BLL_access', 'app', 'disk'},
    'app_probes': {'base', 'BLL_access', 'app', 'disk', 'BLL_probes'},
    'BLL': {'base', 'BLL_access', 'app', 'disk', 'net', 'BLL_probes', 'app_probes', 'uikit_theme'},
    'net_engine': {'base', 'BLL_access', 'app', 'net', 'BLL', 'module_interfaces'},
    'uikit': {'base', 'BLL_access', 'app', 'kit', 'disk', 'net', 'uikit_theme', 'module_interfaces'},
    'disk_boot': {'base', 'BLL_access', 'app', 'disk'},
    'app_startup': {'base', 'BLL_access', 'app', 'kit', 'uikit', 'uikit_theme'},
    'UI': {'base', 'BLL_access', 'app', 'kit', 'disk', 'net', 'uikit_theme', 'BLL_probes', 'app_probes', 'BLL',
           'net_engine', 'uikit', 'disk_boot', 'app_startup', 'module_interfaces'},
    'OVSysRefitTeluroLy': {'base', 'BLL_access', 'app', 'kit', 'disk', 'net', 'uikit_theme', 'BLL_probes',
                           'app_probes', 'BLL', 'net_engine', 'uikit', 'disk_boot', 'app_startup',
                           'UI', 'module_interfaces'},
    'standin_common': {'base'},
    'standins': {'base', 'standin_common', 'module_interfaces'},
}

MODULE_INTERFACES = {
    'UI/modules/AccountInterfaces.h', 'UI/modules/AdvertiseInterfaces.h', 'UI/modules/DumpCatchInterfaces.h',
    'UI/modules/HotPlugInterfaces.h',
    'uikit/WkeTypes.h', 'uikit/WkeApiNames.inc', 'net/XlEngineApi.h',
}
PRODUCT_FOLDERS = ['base', 'app', 'kit', 'uikit', 'disk', 'net', 'BLL', 'UI']
# Made by the build into folders of their own, included by their bare names.
GENERATED = {'NamedIdTable.h', 'ovmbr_code.inc'}
SOURCE_SUFFIXES = ('.cpp', '.c', '.h', '.hpp', '.inc', '.inl')
HEADER_SUFFIXES = ('.h', '.hpp', '.inc', '.inl')
INCLUDE_RE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
COMMAND_RE = re.compile(r'\b(add_library|add_executable|target_sources|target_link_libraries|'
                        r'target_include_directories)\s*\(([^)]*)\)', re.S)
TARGET_KEYWORDS = {'STATIC', 'SHARED', 'OBJECT', 'MODULE', 'INTERFACE', 'WIN32', 'EXCLUDE_FROM_ALL',
                   'PUBLIC', 'PRIVATE', 'SYSTEM', 'BEFORE', 'AFTER'}


def cmake_files(root):
    yield os.path.join(root, 'CMakeLists.txt'), False
    for top in PRODUCT_FOLDERS + ['standins', 'tests']:
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, top)):
            dirnames.sort()
            if 'CMakeLists.txt' in filenames:
                yield os.path.join(dirpath, 'CMakeLists.txt'), top in PRODUCT_FOLDERS


def commands(path):
    with open(path, encoding='utf-8') as f:
        text = ''.join(line.split('#', 1)[0] + '\n' for line in f)
    for m in COMMAND_RE.finditer(text):
        yield m.group(1), m.group(2).split(), m.start()


def expand(root, folder, token):
    token = (token.replace('${CMAKE_CURRENT_SOURCE_DIR}', folder)
             .replace('${PROJECT_SOURCE_DIR}', root).replace('${CMAKE_SOURCE_DIR}', root))
    if '${' in token or '$<' in token:
        return None
    return os.path.normpath(os.path.join(folder, token))


class Tree:
    """The tree's files, the product targets' sources and links."""

    def __init__(self, root):
        self.root = os.path.abspath(root)
        self.target_of = {}     # file (rooted) -> product target
        self.links = {}         # product target -> (CMakeLists, linked names)
        self.problems = []
        for path, product in cmake_files(self.root):
            folder = os.path.dirname(path)
            where = os.path.relpath(path, self.root)
            for name, args, _ in commands(path):
                if not args:
                    continue
                target, rest = args[0], [a for a in args[1:] if a not in TARGET_KEYWORDS]
                if name in ('add_library', 'add_executable', 'target_sources') and (product or where == 'CMakeLists.txt'):
                    for token in rest:
                        full = expand(self.root, folder, token)
                        if full and full.endswith(SOURCE_SUFFIXES):
                            self.target_of[self.rel(full)] = target
                elif name == 'target_link_libraries' and product:
                    self.links.setdefault(target, (where, set()))[1].update(rest)
                elif name == 'target_include_directories':
                    self.check_include_dirs(where, folder, target, args[1:])

    def rel(self, path):
        return os.path.relpath(path, self.root).replace(os.sep, '/')

    def check_include_dirs(self, where, folder, target, args):
        scope = 'PRIVATE'
        for token in args:
            if token in ('PUBLIC', 'PRIVATE', 'INTERFACE'):
                scope = token
                continue
            if token in TARGET_KEYWORDS or scope == 'PRIVATE':
                continue
            full = expand(self.root, folder, token)
            if full is None or full == self.root:
                continue  # the repository root, or a folder the build makes
            if full.startswith(self.root + os.sep):
                self.problems.append('%s: %s puts %s on its consumers\' include path; only the repository root '
                                     'may be there (include "%s/X.h")' % (where, target, self.rel(full),
                                                                          self.rel(full)))

    def library_of(self, rel):
        """The library a file of the program or of a stand-in belongs to, or None for other files."""
        if rel in MODULE_INTERFACES:
            return 'module_interfaces'
        if rel in self.target_of:
            return self.target_of[rel]
        stem, suffix = os.path.splitext(rel)
        if suffix in HEADER_SUFFIXES:
            for source_suffix in ('.cpp', '.c'):
                if stem + source_suffix in self.target_of:
                    return self.target_of[stem + source_suffix]
        top = rel.split('/')[0]
        if top in PRODUCT_FOLDERS:
            return top
        if top == 'standins':
            return 'standin_common' if rel.startswith('standins/common/') else 'standins'
        return None

    def sources(self):
        for top in PRODUCT_FOLDERS + ['standins', 'tests']:
            for dirpath, dirnames, filenames in os.walk(os.path.join(self.root, top)):
                dirnames.sort()
                for f in sorted(filenames):
                    if f.endswith(SOURCE_SUFFIXES):
                        yield self.rel(os.path.join(dirpath, f))


def check(root):
    """Returns the list of broken rules; empty when the tree keeps its layers."""
    tree = Tree(root)
    problems = list(tree.problems)
    for library, uses in LAYERS.items():
        for used in uses:
            if used not in LAYERS:
                problems.append('LAYERS: %s uses %s, which has no row' % (library, used))
    # The table itself must have no cycle.
    state = {}

    def visit(library, path):
        if state.get(library) == 'done':
            return
        if state.get(library) == 'open':
            problems.append('LAYERS: cycle %s' % ' -> '.join(path + [library]))
            return
        state[library] = 'open'
        for used in sorted(LAYERS.get(library, ())):
            visit(used, path + [library])
        state[library] = 'done'

    for library in sorted(LAYERS):
        visit(library, [])

    for target, (where, linked) in sorted(tree.links.items()):
        if target not in LAYERS:
            problems.append('%s: library %s has no row in the layer table (tests/layers/check_layers.py)' %
                            (where, target))
            continue
        for name in sorted(linked):
            if name in LAYERS and name != target and name not in LAYERS[target]:
                problems.append('%s: %s links %s; %s may use only %s' % (
                    where, target, name, target, ', '.join(sorted(LAYERS[target])) or 'no other library'))

    for rel in tree.sources():
        library = tree.library_of(rel)
        if library is not None and library not in LAYERS:
            problems.append('%s: library %s has no row in the layer table' % (rel, library))
            continue
        with open(os.path.join(tree.root, rel), encoding='utf-8', errors='replace') as f:
            lines = f.readlines()
        for no, line in enumerate(lines, 1):
            m = INCLUDE_RE.match(line)
            if not m:
                continue
            name = m.group(1)
            if not name.endswith(HEADER_SUFFIXES) or os.path.basename(name) in GENERATED:
                continue
            if not os.path.isfile(os.path.join(tree.root, name)):
                beside = os.path.normpath(os.path.join(os.path.dirname(rel), name))
                if os.path.isfile(os.path.join(tree.root, beside)):
                    problems.append('%s:%d: "%s" is not rooted at the repository; include "%s"' %
                                    (rel, no, name, beside.replace(os.sep, '/')))
                elif '/' not in name or name.split('/')[0] in PRODUCT_FOLDERS + ['standins', 'tests']:
                    problems.append('%s:%d: "%s" names no file of the tree; project headers are included '
                                    'rooted at the repository ("app/Log.h")' % (rel, no, name))
                continue
            if library is None:
                continue
            used = tree.library_of(name)
            if used is None or used == library or used in LAYERS[library]:
                continue
            problems.append('%s:%d: %s includes %s of %s; %s may use only %s' % (
                rel, no, library, name, used, library, ', '.join(sorted(LAYERS[library])) or 'no other library'))
    return problems


class CheckerCatches(unittest.TestCase):
    """The checker on small trees: each case is one file of a clean tree changed."""

    CLEAN = {
        'CMakeLists.txt': 'add_executable(OVSysRefitTeluroLy WIN32 app/Main.cpp)\n',
        'base/CMakeLists.txt': 'add_library(base STATIC Handles.cpp)\n'
                               'target_include_directories(base PUBLIC ${PROJECT_SOURCE_DIR})\n',
        'base/Handles.h': '#pragma once\n',
        'base/Handles.cpp': '#include "base/Handles.h"\n',
        'app/CMakeLists.txt': 'add_library(app STATIC Log.cpp)\ntarget_link_libraries(app PUBLIC base)\n'
                              'add_library(app_startup STATIC UiKitBootstrap.cpp)\n'
                              'target_link_libraries(app_startup PUBLIC app)\n',
        'app/Log.h': '#pragma once\n#include "base/Handles.h"\n',
        'app/Log.cpp': '#include "app/Log.h"\n',
        'app/UiKitBootstrap.h': '#pragma once\n',
        'app/UiKitBootstrap.cpp': '#include "app/UiKitBootstrap.h"\n#include "NamedIdTable.h"\n',
        'app/Main.cpp': '#include "app/UiKitBootstrap.h"\n',
        'disk/CMakeLists.txt': 'add_library(disk STATIC DiskIo.cpp)\ntarget_link_libraries(disk PUBLIC base)\n',
        'disk/DiskIo.h': '#pragma once\n#include <windows.h>\n',
        'disk/DiskIo.cpp': '#include "disk/DiskIo.h"\n#include "base/Handles.h"\n#include "ovmbr_code.inc"\n',
        'standins/vip/VipModule.cpp': '#include "UI/modules/AccountInterfaces.h"\n#include "base/Handles.h"\n',
        'UI/modules/AccountInterfaces.h': '#pragma once\n',
        'tests/disk/DiskIoTest.cpp': '#include "disk/DiskIo.h"\n#include "app/UiKitBootstrap.h"\n',
    }

    CASES = [
        # (what, file, new text, expected words of the one problem; None: clean)
        ('the clean tree', None, None, None),
        ('disk includes a start-up header', 'disk/DiskIo.cpp',
         '#include "disk/DiskIo.h"\n#include "app/UiKitBootstrap.h"\n', 'disk includes app/UiKitBootstrap.h of app_startup'),
        ('disk includes the runtime', 'disk/DiskIo.cpp', '#include "app/Log.h"\n', 'disk includes app/Log.h of app'),
        ('the runtime includes its start-up', 'app/Log.cpp', '#include "app/UiKitBootstrap.h"\n',
         'app includes app/UiKitBootstrap.h of app_startup'),
        ('a bare include', 'app/Log.cpp', '#include "Log.h"\n', '"Log.h" is not rooted at the repository; include "app/Log.h"'),
        ('a folder-relative include in a test', 'tests/disk/DiskIoTest.cpp', '#include "../../disk/DiskIo.h"\n',
         'is not rooted'),
        ('a stand-in includes a product library', 'standins/vip/VipModule.cpp', '#include "app/Log.h"\n',
         'standins includes app/Log.h of app'),
        ('disk links the runtime', 'disk/CMakeLists.txt',
         'add_library(disk STATIC DiskIo.cpp)\ntarget_link_libraries(disk PUBLIC base app)\n', 'disk links app'),
        ('a library folder on the consumers\' include path', 'disk/CMakeLists.txt',
         'add_library(disk STATIC DiskIo.cpp)\ntarget_include_directories(disk PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})\n',
         'disk puts disk on its consumers\' include path'),
        ('a library without a row', 'app/CMakeLists.txt',
         'add_library(app STATIC Log.cpp)\nadd_library(app_extra STATIC UiKitBootstrap.cpp)\n'
         'target_link_libraries(app_extra PUBLIC app)\n', 'app_extra has no row'),
    ]

    def make(self, files):
        root = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, root)
        for rel, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, rel)), exist_ok=True)
            with open(os.path.join(root, rel), 'w', encoding='utf-8') as f:
                f.write(text)
        return root

    def test_cases(self):
        for what, rel, text, expected in self.CASES:
            with self.subTest(what):
                files = dict(self.CLEAN)
                if rel is not None:
                    files[rel] = text
                problems = check(self.make(files))
                if expected is None:
                    self.assertEqual(problems, [])
                else:
                    self.assertTrue(any(expected in p for p in problems), problems)


def main(argv):
    if len(argv) == 1:
        unittest.main(argv=argv[:1])
        return 0
    problems = check(argv[1])
    for line in problems:
        print(line)
    if problems:
        print('%d broken layer rules (the table: tests/layers/check_layers.py)' % len(problems))
        return 1
    print('the layers hold')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
