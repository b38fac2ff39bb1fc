#!/usr/bin/env python3
"""Runs qmllint over the QML files of the program's modules and over the files given.

The modules are linted as the build wrote them (a qmldir, the .qmltypes and a copy of the QML files), mirrored
into an import folder so that one module finds another; the mirror's qmldir leaves out the "prefer" line,
which would send qmllint to the compiled-in resources.

Qt 6.4's qmllint has gaps that make it report correct code, so these are left out: the enums of the Qt
namespace (Qt.AlignTop, Qt.Key_Return, ...) and the properties typed with them, methods of url values,
Qt.callLater (which 6.4 takes for a property), and unqualified access, since 6.4 has no way to declare that a
delegate is bound to its surroundings.

    run_qmllint.py QMLLINT BUILD_DIR [FILE...]
"""
import json
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

QT_6_4_GAPS = re.compile(r'Property "\w+" not found on type "Qt"'
                         r'|No type found for property "\w+"\. This may be due to a missing import'
                         r'|Property "toString" not found on type "QUrl"'
                         r'|Property "callLater" is a QJSValue property')


def module_folders(build_dir):
    for qmldir in sorted(build_dir.glob("app/*/qmldir")):
        for line in qmldir.read_text().splitlines():
            if line.startswith("module "):
                yield line.split()[1], qmldir.parent


def main():
    qmllint, build_dir, files = sys.argv[1], pathlib.Path(sys.argv[2]), sys.argv[3:]
    imports = pathlib.Path(tempfile.mkdtemp(prefix="qmllint-imports-"))
    try:
        for uri, folder in module_folders(build_dir):
            mirror = imports.joinpath(*uri.split("."))
            mirror.mkdir(parents=True)
            for path in folder.iterdir():
                if path.suffix in (".qml", ".qmltypes"):
                    mirror.joinpath(path.name).symlink_to(path.resolve())
            qmldir = (folder / "qmldir").read_text().splitlines()
            mirror.joinpath("qmldir").write_text("\n".join(l for l in qmldir if not l.startswith("prefer ")) + "\n")
            files += [str(path) for path in sorted(mirror.glob("*.qml"))]
        run = subprocess.run([qmllint, "-I", str(imports), "--unqualified", "disable", "--json", "-", *files],
                             capture_output=True, text=True)
    finally:
        shutil.rmtree(imports)
    report = json.loads(run.stdout)
    problems = 0
    for entry in report["files"]:
        for warning in entry["warnings"]:
            if warning["type"] == "info" or QT_6_4_GAPS.search(warning["message"]):
                continue
            problems += 1
            print(f'{entry["filename"]}:{warning.get("line", 0)}:{warning.get("column", 0)}: {warning["message"]}')
        if not entry["success"] and not entry["warnings"]:
            problems += 1
            print(f'{entry["filename"]}: could not be read')
    print(f"{len(report['files'])} files linted, {problems} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
