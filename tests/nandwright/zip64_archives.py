#!/usr/bin/env python3
"""Writes the OS images and application files of two folders as forced-ZIP64 archives, one
pair per producer: Info-ZIP's `zip -fz`, Python's zipfile with force_zip64, and the form some
libraries write (0xFFFFFFFF sizes and offsets in the central directory, the real values in its
ZIP64 field, data descriptors with 8-byte sizes), made byte by byte.

usage: zip64_archives.py OS_DIR APP_DIR OUT_DIR
writes OUT_DIR/<producer>-os.zip and OUT_DIR/<producer>-app.zip for infozip, python, forced
"""
import os
import shutil
import subprocess
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from crafted_packages import Entry, build_zip  # noqa: E402

OS_FOLDER = "FLASH DATA"
APP_FOLDER = "Application Data"


def files_below(root, prefix):
    """(archive name, path) of every file below root, in a stable order."""
    out = []
    for folder, dirs, names in os.walk(root):
        dirs.sort()
        for name in sorted(names):
            path = os.path.join(folder, name)
            out.append((prefix + "/" + os.path.relpath(path, root).replace(os.sep, "/"), path))
    return out


def read(path):
    with open(path, "rb") as f:
        return f.read()


def infozip(sources, out_dir):
    staging = os.path.join(out_dir, "staging")
    for side, (root, folder) in sources.items():
        shutil.rmtree(staging, ignore_errors=True)
        shutil.copytree(root, os.path.join(staging, folder))
        # The OS archive holds only the images (-D: no folder entries).
        options = ["-D"] if side == "os" else []
        subprocess.run(["zip", "-q", "-r", "-fz"] + options + [os.path.join(out_dir, "infozip-%s.zip" % side), folder],
                       cwd=staging, check=True)
    shutil.rmtree(staging)


def python(sources, out_dir):
    for side, (root, folder) in sources.items():
        with zipfile.ZipFile(os.path.join(out_dir, "python-%s.zip" % side), "w", zipfile.ZIP_DEFLATED) as z:
            for name, path in files_below(root, folder):
                with open(path, "rb") as src, z.open(name, "w", force_zip64=True) as dst:
                    shutil.copyfileobj(src, dst)


def forced(sources, out_dir):
    for side, (root, folder) in sources.items():
        entries = [Entry(name, read(path), method=8 if i % 3 else 0, zip64={}, descriptor=i % 2 == 0)
                   for i, (name, path) in enumerate(files_below(root, folder))]
        with open(os.path.join(out_dir, "forced-%s.zip" % side), "wb") as f:
            f.write(build_zip(entries))


def main():
    os_dir, app_dir, out_dir = sys.argv[1:4]
    os.makedirs(out_dir, exist_ok=True)
    sources = {"os": (os_dir, OS_FOLDER), "app": (app_dir, APP_FOLDER)}
    for producer in (infozip, python, forced):
        producer(sources, out_dir)


if __name__ == "__main__":
    main()
