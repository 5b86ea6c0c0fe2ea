#!/usr/bin/env python3
"""The layers of the tree: which folder's code may include and link which, checked on the tree.

usage: check_layers.py <repository root>

The table below is keyed by folder. Every source file of the program and of
the stand-ins belongs to the deepest folder of the table that holds it (the
folders under it that have no row of their own are part of it), and each
product folder of the table is one library: the sources that a library's
CMake lists name lie in its folder alone, and no folder holds two libraries.
A file may include headers of its own folder and of the folders its row
names, always rooted at the repository ("disk/DiskIo.h"); a product library
may link only the libraries of those folders too, and no library puts a
folder of the tree other than the repository root on its consumers' include
path. Test files are not bound to the layers, but their includes are rooted
as well. The README's layout section names every folder of the product and
of the stand-ins that holds files.

Run without arguments, the checker runs its own cases on small trees.
"""
import os
import re
import shutil
import sys
import tempfile
import unittest

# The binary interfaces of the outside modules (header-only), shared by the
# program and its stand-ins: a layer of their own, whatever folder holds them.
INTERFACES = 'module interfaces'
MODULE_INTERFACES = {
    'UI/modules/AccountInterfaces.h', 'UI/modules/AdvertiseInterfaces.h', 'UI/modules/DumpCatchInterfaces.h',
    'UI/modules/HotPlugInterfaces.h', 'uikit/WkeTypes.h', 'uikit/WkeApiNames.inc', 'net/XlEngineApi.h',
}

# Folder -> the folders whose headers its files may include and whose
# libraries its library may link. The lowest first; a folder's own headers
# are always allowed.
_BELOW_UI = {'base', 'BLL/access', 'app', 'kit', 'disk', 'uikit/theme', 'net', 'BLL/probes', 'app/probes', 'BLL',
             'net/engine', 'uikit', 'disk/boot', 'app/startup'}
LAYERS = {
    'base': set(),
    INTERFACES: set(),
    # WMI, registry and INI access, which the runtime's settings stand on.
    'BLL/access': {'base'},
    'app': {'base', 'BLL/access'},
    'kit': {'base'},
    'disk': {'base'},
    'uikit/theme': {'base'},
    'net': {'base', 'BLL/access', 'app', INTERFACES},
    'BLL/probes': {'base', 'BLL/access', 'app', 'disk'},
    'app/probes': {'base', 'BLL/access', 'app', 'disk', 'BLL/probes'},
    'BLL': {'base', 'BLL/access', 'app', 'disk', 'net', 'BLL/probes', 'app/probes', 'uikit/theme'},
    'net/engine': {'base', 'BLL/access', 'app', 'net', 'BLL', INTERFACES},
    'uikit': {'base', 'BLL/access', 'app', 'kit', 'disk', 'net', 'uikit/theme', INTERFACES},
    # The boot configuration starts tools through the runtime; no dialog.
    'disk/boot': {'base', 'BLL/access', 'app', 'disk'},
    'app/startup': {'base', 'BLL/access', 'app', 'kit', 'uikit', 'uikit/theme'},
    'UI': _BELOW_UI | {INTERFACES},
    # The program's entry point.
    'app/program': _BELOW_UI | {'UI', INTERFACES},
    'standins/common': {'base'},
    'standins': {'base', 'standins/common', INTERFACES},
}

# Folders of one layer whose files never include each other's headers: the
# two reinstall workflows share their code through UI/renew alone.
APART = [('UI/online', 'UI/udisk')]

PRODUCT_FOLDERS = ['base', 'app', 'kit', 'uikit', 'disk', 'net', 'BLL', 'UI']
# Made by the build into folders of their own, included by their bare names.
GENERATED = {'NamedIdTable.h', 'ovmbr_code.inc', 'CodeSkinNames.inc'}
SOURCE_SUFFIXES = ('.cpp', '.c', '.h', '.hpp', '.inc', '.inl')
HEADER_SUFFIXES = ('.h', '.hpp', '.inc', '.inl')
INCLUDE_RE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
COMMAND_RE = re.compile(r'\b(add_library|add_executable|target_sources|target_link_libraries|'
                        r'target_include_directories)\s*\(([^)]*)\)', re.S)
TARGET_KEYWORDS = {'STATIC', 'SHARED', 'OBJECT', 'MODULE', 'INTERFACE', 'WIN32', 'EXCLUDE_FROM_ALL',
                   'PUBLIC', 'PRIVATE', 'SYSTEM', 'BEFORE', 'AFTER'}


def cmake_files(root):
    yield os.path.join(root, 'CMakeLists.txt'), True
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


def layer_of(rel, layers):
    """The folder of the table a file of the program or of a stand-in belongs to, or None for other files."""
    if rel in MODULE_INTERFACES:
        return INTERFACES
    folder = os.path.dirname(rel)
    while folder:
        if folder in layers:
            return folder
        folder = os.path.dirname(folder)
    return None


def described(layer, layers):
    return ', '.join(sorted(layers[layer])) or 'no other folder'


class Tree:
    """The tree's files, and the product libraries' folders and links."""

    def __init__(self, root, layers):
        self.root = os.path.abspath(root)
        self.layers = layers
        self.folders_of = {}    # product target -> {folder of the table: a source of it there}
        self.defined_in = {}    # product target -> the CMakeLists that makes it
        self.links = {}         # product target -> (CMakeLists, linked names)
        self.problems = []
        for path, product in cmake_files(self.root):
            folder = os.path.dirname(path)
            where = self.rel(path)
            for name, args, _ in commands(path):
                if not args:
                    continue
                target, rest = args[0], [a for a in args[1:] if a not in TARGET_KEYWORDS]
                if name in ('add_library', 'add_executable', 'target_sources') and product:
                    if name != 'target_sources':
                        self.defined_in[target] = where
                    for token in rest:
                        full = expand(self.root, folder, token)
                        if full and full.endswith(SOURCE_SUFFIXES) and full.startswith(self.root + os.sep):
                            rel = self.rel(full)
                            layer = layer_of(rel, layers)
                            if layer is not None:
                                self.folders_of.setdefault(target, {}).setdefault(layer, rel)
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

    def library_folders(self):
        """Product target -> its folder of the table; a target that spans several folders is a problem."""
        folder_of, holders = {}, {}
        for target, folders in sorted(self.folders_of.items()):
            if len(folders) > 1:
                self.problems.append('%s: the sources of %s lie in %s; a library\'s sources lie in one folder of '
                                     'the layer table (tests/layers/check_layers.py)' % (
                                         self.defined_in.get(target, 'CMakeLists.txt'), target,
                                         ', '.join('%s (%s)' % (f, s) for f, s in sorted(folders.items()))))
                continue
            folder = next(iter(folders))
            folder_of[target] = folder
            holders.setdefault(folder, []).append(target)
        for folder, targets in sorted(holders.items()):
            if len(targets) > 1 and folder.split('/')[0] in PRODUCT_FOLDERS:
                self.problems.append('%s holds the libraries %s; each gets a folder of its own with a row in the '
                                     'layer table (tests/layers/check_layers.py)' % (folder, ', '.join(targets)))
        return folder_of

    def sources(self):
        for top in PRODUCT_FOLDERS + ['standins', 'tests']:
            for dirpath, dirnames, filenames in os.walk(os.path.join(self.root, top)):
                dirnames.sort()
                for f in sorted(filenames):
                    if f.endswith(SOURCE_SUFFIXES):
                        yield self.rel(os.path.join(dirpath, f))


def check_table(root, layers):
    problems = []
    for top in PRODUCT_FOLDERS + ['standins']:
        if os.path.isdir(os.path.join(root, top)) and top not in layers:
            problems.append('LAYERS: the folder %s has no row' % top)
    for layer, uses in layers.items():
        if layer != INTERFACES and not os.path.isdir(os.path.join(root, layer)):
            problems.append('LAYERS: %s is no folder of the tree' % layer)
        for used in uses:
            if used not in layers:
                problems.append('LAYERS: %s uses %s, which has no row' % (layer, used))
    # The table itself must have no cycle.
    state = {}

    def visit(layer, path):
        if state.get(layer) == 'done':
            return
        if state.get(layer) == 'open':
            problems.append('LAYERS: cycle %s' % ' -> '.join(path + [layer]))
            return
        state[layer] = 'open'
        for used in sorted(layers.get(layer, ())):
            visit(used, path + [layer])
        state[layer] = 'done'

    for layer in sorted(layers):
        visit(layer, [])
    return problems


def check_readme(root):
    """Every folder of the product and of the stand-ins that holds files is named in the README's layout."""
    path = os.path.join(root, 'README.md')
    if not os.path.isfile(path):
        return []
    with open(path, encoding='utf-8') as f:
        text = f.read()
    m = re.search(r'^## Layout\n(.*?)(?=^## |\Z)', text, re.S | re.M)
    named = set(re.findall(r'`([^`]+)`', m.group(1))) if m else set()
    problems = []
    for top in PRODUCT_FOLDERS + ['standins']:
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, top)):
            dirnames.sort()
            rel = os.path.relpath(dirpath, root).replace(os.sep, '/')
            if filenames and rel not in named:
                problems.append('README.md: the folder %s is not named in the layout section' % rel)
    return problems


def under(rel, folder):
    return rel.startswith(folder + '/')


def apart(rel, name):
    """The problem when the file `rel` includes `name` of a folder it stays apart from, else None."""
    for one, other in APART:
        for mine, theirs in ((one, other), (other, one)):
            if under(rel, mine) and under(name, theirs):
                return '%s includes %s of %s; %s and %s share code only through a folder of both' % (
                    mine, name, theirs, one, other)
    return None


def check(root, layers=None):
    """Returns the list of broken rules; empty when the tree keeps its layers."""
    layers = LAYERS if layers is None else layers
    tree = Tree(root, layers)
    problems = check_table(tree.root, layers) + check_readme(tree.root)
    folder_of = tree.library_folders()
    problems += tree.problems

    for target, (where, linked) in sorted(tree.links.items()):
        layer = folder_of.get(target)
        if layer is None:
            continue
        for name in sorted(linked):
            used = folder_of.get(name)
            if used is not None and used != layer and used not in layers[layer]:
                problems.append('%s: %s (%s) links %s (%s); %s may use only %s' % (
                    where, layer, target, used, name, layer, described(layer, layers)))

    for rel in tree.sources():
        layer = layer_of(rel, layers)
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
            if layer is None:
                continue
            kept_apart = apart(rel, name)
            if kept_apart:
                problems.append('%s:%d: %s' % (rel, no, kept_apart))
            used = layer_of(name, layers)
            if used is None or used == layer or used in layers[layer]:
                continue
            problems.append('%s:%d: %s includes %s of %s; %s may use only %s' % (
                rel, no, layer, name, used, layer, described(layer, layers)))
    return problems


class CheckerCatches(unittest.TestCase):
    """The checker on small trees: each case is one file of a clean tree changed, checked with the rows of the
    real table for the folders the small tree has."""

    CLEAN = {
        'CMakeLists.txt': 'add_executable(OVSysRefitTeluroLy WIN32 app/program/Main.cpp)\n'
                          'target_link_libraries(OVSysRefitTeluroLy PRIVATE UI app)\n',
        'base/CMakeLists.txt': 'add_library(base STATIC Handles.cpp)\n'
                               'target_include_directories(base PUBLIC ${PROJECT_SOURCE_DIR})\n',
        'base/Handles.h': '#pragma once\n',
        'base/Handles.cpp': '#include "base/Handles.h"\n',
        'app/CMakeLists.txt': 'add_library(app STATIC Log.cpp)\ntarget_link_libraries(app PUBLIC base)\n'
                              'add_subdirectory(startup)\n',
        'app/Log.h': '#pragma once\n#include "base/Handles.h"\n',
        'app/Log.cpp': '#include "app/Log.h"\n',
        'app/startup/CMakeLists.txt': 'add_library(app_startup STATIC UiKitBootstrap.cpp)\n'
                                      'target_link_libraries(app_startup PUBLIC app)\n',
        'app/startup/UiKitBootstrap.h': '#pragma once\n',
        'app/startup/UiKitBootstrap.cpp': '#include "app/startup/UiKitBootstrap.h"\n#include "NamedIdTable.h"\n',
        'app/program/Main.cpp': '#include "UI/startup/ProgramStartup.h"\n',
        'disk/CMakeLists.txt': 'add_library(disk STATIC DiskIo.cpp)\ntarget_link_libraries(disk PUBLIC base)\n',
        'disk/DiskIo.h': '#pragma once\n#include <windows.h>\n',
        'disk/DiskIo.cpp': '#include "disk/DiskIo.h"\n#include "base/Handles.h"\n#include "ovmbr_code.inc"\n',
        'disk/boot/CMakeLists.txt': 'add_library(disk_boot STATIC BcdEdit.cpp)\n'
                                    'target_link_libraries(disk_boot PUBLIC disk app)\n',
        'disk/boot/BcdEdit.h': '#pragma once\n',
        'disk/boot/BcdEdit.cpp': '#include "disk/boot/BcdEdit.h"\n#include "disk/DiskIo.h"\n#include "app/Log.h"\n',
        'UI/CMakeLists.txt': 'add_library(UI STATIC startup/ProgramStartup.cpp dialogs/BcdMenuDlg.cpp)\n'
                             'target_link_libraries(UI PUBLIC app_startup disk_boot)\n',
        'UI/startup/ProgramStartup.h': '#pragma once\n',
        'UI/startup/ProgramStartup.cpp': '#include "UI/startup/ProgramStartup.h"\n'
                                         '#include "app/startup/UiKitBootstrap.h"\n',
        'UI/dialogs/BcdMenuDlg.h': '#pragma once\n#include "disk/boot/BcdEdit.h"\n',
        'UI/dialogs/BcdMenuDlg.cpp': '#include "UI/dialogs/BcdMenuDlg.h"\n',
        'UI/renew/WorkflowStep.h': '#pragma once\n',
        'UI/online/OnlineRenewHandler.h': '#pragma once\n#include "UI/renew/WorkflowStep.h"\n',
        'UI/udisk/UDiskRenewHandler.h': '#pragma once\n#include "UI/renew/WorkflowStep.h"\n',
        'UI/udisk/UDiskRenewHandler.cpp': '#include "UI/udisk/UDiskRenewHandler.h"\n#include "UI/dialogs/BcdMenuDlg.h"\n',
        'UI/modules/AccountInterfaces.h': '#pragma once\n',
        'standins/vip/VipModule.cpp': '#include "UI/modules/AccountInterfaces.h"\n#include "base/Handles.h"\n',
        'tests/disk/DiskIoTest.cpp': '#include "disk/DiskIo.h"\n#include "app/startup/UiKitBootstrap.h"\n',
    }

    CASES = [
        # (what, file, new text, expected words of the one problem; None: clean)
        ('the clean tree', None, None, None),
        ('disk includes a start-up header', 'disk/DiskIo.cpp',
         '#include "disk/DiskIo.h"\n#include "app/startup/UiKitBootstrap.h"\n',
         'disk includes app/startup/UiKitBootstrap.h of app/startup'),
        ('disk includes the runtime', 'disk/DiskIo.cpp', '#include "app/Log.h"\n', 'disk includes app/Log.h of app'),
        ('the boot configuration includes its dialog', 'disk/boot/BcdEdit.cpp',
         '#include "disk/boot/BcdEdit.h"\n#include "UI/dialogs/BcdMenuDlg.h"\n',
         'disk/boot includes UI/dialogs/BcdMenuDlg.h of UI'),
        ('a disk header includes a UI header', 'disk/DiskIo.h',
         '#pragma once\n#include "UI/startup/ProgramStartup.h"\n', 'disk includes UI/startup/ProgramStartup.h of UI'),
        ('the runtime includes its start-up', 'app/Log.cpp', '#include "app/startup/UiKitBootstrap.h"\n',
         'app includes app/startup/UiKitBootstrap.h of app/startup'),
        ('a bare include', 'app/Log.cpp', '#include "Log.h"\n', '"Log.h" is not rooted at the repository; include "app/Log.h"'),
        ('a folder-relative include in a test', 'tests/disk/DiskIoTest.cpp', '#include "../../disk/DiskIo.h"\n',
         'is not rooted'),
        ('the USB tab includes a header of the online tab', 'UI/udisk/UDiskRenewHandler.cpp',
         '#include "UI/udisk/UDiskRenewHandler.h"\n#include "UI/online/OnlineRenewHandler.h"\n',
         'UI/udisk/UDiskRenewHandler.cpp:2: UI/udisk includes UI/online/OnlineRenewHandler.h of UI/online'),
        ('the online tab includes a header of the USB tab', 'UI/online/OnlineRenewHandler.h',
         '#pragma once\n#include "UI/udisk/UDiskRenewHandler.h"\n',
         'UI/online/OnlineRenewHandler.h:2: UI/online includes UI/udisk/UDiskRenewHandler.h of UI/udisk'),
        ('a test includes both tabs', 'tests/disk/DiskIoTest.cpp',
         '#include "UI/online/OnlineRenewHandler.h"\n#include "UI/udisk/UDiskRenewHandler.h"\n', None),
        ('a stand-in includes a product library', 'standins/vip/VipModule.cpp', '#include "app/Log.h"\n',
         'standins includes app/Log.h of app'),
        ('disk links the runtime', 'disk/CMakeLists.txt',
         'add_library(disk STATIC DiskIo.cpp)\ntarget_link_libraries(disk PUBLIC base app)\n',
         'disk (disk) links app (app)'),
        ('the boot configuration links the UI', 'disk/boot/CMakeLists.txt',
         'add_library(disk_boot STATIC BcdEdit.cpp)\ntarget_link_libraries(disk_boot PUBLIC disk app UI)\n',
         'disk/boot (disk_boot) links UI (UI)'),
        ('a library folder on the consumers\' include path', 'disk/CMakeLists.txt',
         'add_library(disk STATIC DiskIo.cpp)\ntarget_include_directories(disk PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})\n',
         'disk puts disk on its consumers\' include path'),
        ('two libraries in one folder', 'app/CMakeLists.txt',
         'add_library(app STATIC Log.cpp)\nadd_library(app_extra STATIC Extra.cpp)\n'
         'target_link_libraries(app_extra PUBLIC app)\n', 'app holds the libraries app, app_extra'),
        ('one library over two folders', 'disk/CMakeLists.txt',
         'add_library(disk STATIC DiskIo.cpp boot/BcdEdit.cpp)\n',
         'the sources of disk lie in disk (disk/DiskIo.cpp), disk/boot (disk/boot/BcdEdit.cpp)'),
        ('a folder the README\'s layout leaves out', 'README.md',
         '## Layout\n\n- `base`, `app`, `app/startup`, `app/program`, `disk`: ...\n- `UI`: `UI/startup`, `UI/dialogs`, '
         '`UI/modules`.\n- `standins/vip`.\n\n## Layers\n\n`disk/boot`\n',
         'README.md: the folder disk/boot is not named in the layout section'),
    ]

    def make(self, files):
        root = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, root)
        for rel, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, rel)), exist_ok=True)
            with open(os.path.join(root, rel), 'w', encoding='utf-8') as f:
                f.write(text)
        return root

    def small_table(self):
        present = {os.path.dirname(rel) for rel in self.CLEAN}
        present |= {os.path.dirname(folder) for folder in present}
        rows = {layer for layer in LAYERS if layer == INTERFACES or layer in present}
        return {layer: LAYERS[layer] & rows for layer in rows}

    def test_cases(self):
        for what, rel, text, expected in self.CASES:
            with self.subTest(what):
                files = dict(self.CLEAN)
                if rel is not None:
                    files[rel] = text
                problems = check(self.make(files), self.small_table())
                if expected is None:
                    self.assertEqual(problems, [])
                else:
                    self.assertTrue(any(expected in p for p in problems), problems)

    def test_table(self):
        root = self.make(self.CLEAN)
        for what, rows, expected in [
                ('a row for a folder that is not there', {'UI/gone': {'UI'}}, 'LAYERS: UI/gone is no folder'),
                ('a row that uses a folder without one', {'UI': {'app', 'BLL'}}, 'LAYERS: UI uses BLL, which has no row'),
                ('a cycle', {'app': {'base', 'disk/boot'}}, 'LAYERS: cycle'),
        ]:
            with self.subTest(what):
                problems = check(root, dict(self.small_table(), **rows))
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
