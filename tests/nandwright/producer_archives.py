#!/usr/bin/env python3
"""Writes the OS images and application files of two folders as one pair of ZIP archives, in
one form of one archive producer found on this machine: Info-ZIP's zip, Python's zipfile,
Java's jar, Perl's IO::Compress::Zip, libarchive's bsdtar and 7-Zip, each seekable and
streamed, stored and deflated, with the options that change what they write.

usage: producer_archives.py FORM OS_DIR APP_DIR OUT_DIR
       producer_archives.py --list
writes OUT_DIR/os.zip (the images as "FLASH DATA/<NAME>", no folder entry, unless the form
cannot leave one out), OUT_DIR/app.zip (the files below APP_DIR as "Application
Data/<path>") and OUT_DIR/package.fwd, a package of the two laid out as fwdpack create lays
it out but unchecked (for the forms the updater must refuse). Exit status 77 when the form's
tool is not installed (its name on stderr).
"""
import os
import shutil
import struct
import subprocess
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from crafted_packages import package  # noqa: E402

OS_FOLDER = "FLASH DATA"
APP_FOLDER = "Application Data"
SKIP = 77
# Every producer reads and writes names as UTF-8, whatever the caller's locale.
ENV = dict(os.environ, LC_ALL="C.UTF-8", LANG="C.UTF-8")
PASSWORD = "not-the-empty-one"


class Missing(Exception):
    pass


class Job:
    """One side of the pair: the files staged below their folder, and the archive to write."""

    def __init__(self, side, source, out_dir):
        self.side = side
        self.folder = OS_FOLDER if side == "os" else APP_FOLDER
        self.stage = os.path.join(out_dir, "stage-" + side)
        shutil.rmtree(self.stage, ignore_errors=True)
        shutil.copytree(source, os.path.join(self.stage, self.folder))
        self.zip = os.path.join(out_dir, side + ".zip")

    def files(self):
        """Archive names of the staged files, in a stable order."""
        out = []
        for folder, dirs, names in os.walk(os.path.join(self.stage, self.folder)):
            dirs.sort()
            for name in sorted(names):
                out.append(os.path.relpath(os.path.join(folder, name), self.stage).replace(os.sep, "/"))
        return out

    def path(self, name):
        return os.path.join(self.stage, name)

    def members(self):
        """What a tool is given: the image files (no folder entry), or the application folder."""
        return self.files() if self.side == "os" else [self.folder]


def tool(*names):
    for name in names:
        found = shutil.which(name)
        if found:
            return found
    raise Missing(names[0])


def run(args, job):
    subprocess.run(args, cwd=job.stage, env=ENV, check=True, stdout=subprocess.DEVNULL)


def run_to_pipe(args, job):
    """The tool writes the archive to its standard output, a pipe (no seek back possible)."""
    with subprocess.Popen(args, cwd=job.stage, env=ENV, stdout=subprocess.PIPE) as p, open(job.zip, "wb") as out:
        shutil.copyfileobj(p.stdout, out)
    if p.returncode:
        raise subprocess.CalledProcessError(p.returncode, args)


# Info-ZIP zip. The OS archive always gets -D: a folder entry there is no image.
def infozip(*options, stream=False):
    def make(job):
        zip_ = tool("zip")
        extra = ["-D"] if job.side == "os" and "-D" not in options else []
        args = [zip_, "-q", "-r"] + list(options) + extra
        if stream:
            run_to_pipe(args + ["-", job.folder], job)
        else:
            run(args + [job.zip, job.folder], job)
    return make


# Python's zipfile.
class Unseekable:
    """A stream zipfile can only write to: it then puts the sizes in data descriptors."""

    def __init__(self, f):
        self.f = f

    def write(self, data):
        return self.f.write(data)

    def flush(self):
        self.f.flush()


def compressor(method):
    """The module a method needs (bz2, lzma) may be left out of a Python build."""
    try:
        zipfile._check_compression(method)
    except RuntimeError:
        raise Missing("Python's module for ZIP method %d" % method)


def python(method=zipfile.ZIP_DEFLATED, stream=False, info=None, methods=None, comment=None, zip64=False):
    """info(zipinfo) may change each entry; methods(i, name) picks an entry's method."""
    def make(job):
        for m in {method} | ({methods(i, name) for i, name in enumerate(job.files())} if methods else set()):
            compressor(m)
        with open(job.zip, "wb") as f:
            with zipfile.ZipFile(Unseekable(f) if stream else f, "w", method) as z:
                if comment:
                    z.comment = comment
                for i, name in enumerate(job.files()):
                    zi = zipfile.ZipInfo.from_file(job.path(name), name)
                    zi.compress_type = methods(i, name) if methods else method
                    if info:
                        info(zi)
                    with open(job.path(name), "rb") as src, z.open(zi, "w", force_zip64=zip64) as dst:
                        shutil.copyfileobj(src, dst)
    return make


def entry_comment(zi):
    zi.comment = ("comment on " + zi.filename).encode("utf-8")


def extra_fields(zi):
    # An extended timestamp (mtime), a field of an unknown producer and the jar marker.
    mtime = 1614834367
    zi.extra = (struct.pack("<HHBi", 0x5455, 5, 1, mtime) + struct.pack("<HH", 0x7A7A, 6) + b"vendor" +
                struct.pack("<HH", 0xCAFE, 0))


# Java's jar: ZipOutputStream writes data descriptors and zero sizes in the local headers of
# deflated entries, folder entries for every folder, and META-INF/ with its manifest unless M.
def jar(flags, os_flags=None):
    def make(job):
        jar_ = tool("jar")
        f = os_flags if job.side == "os" and os_flags else flags
        run([jar_, f, job.zip] + job.members(), job)
    return make


# Perl's IO::Compress::Zip, one stream per file.
PERL = r"""
use strict;
use IO::Compress::Zip qw(:all);
my ($out, $opts, @names) = @ARGV;
my %o = map { split /=/ } grep { length } split /,/, $opts;
$o{Method} = ZIP_CM_STORE if ($o{Method} // '') eq 'store';
$o{Method} = ZIP_CM_DEFLATE unless defined $o{Method};
# A file name lets the module seek back and write the sizes into the local headers.
my $fh = $out;
if ($out eq '-') { $fh = \*STDOUT; binmode $fh; }
my $z;
for my $name (@names) {
  open(my $in, '<:raw', $name) or die "$name: $!";
  local $/; my $data = <$in>; close $in;
  my @st = stat $name;
  my %entry = (Name => $name, Time => $st[9], exTime => [$st[8], $st[9], undef], exUnix2 => [$st[4], $st[5]],
               Efs => 1, %o);
  if ($z) { $z->newStream(%entry) or die $IO::Compress::Zip::ZipError; }
  else { $z = IO::Compress::Zip->new($fh, %entry) or die $IO::Compress::Zip::ZipError; }
  $z->print($data);
}
$z->close() or die $IO::Compress::Zip::ZipError;
"""


def perl(options, stream=False):
    def make(job):
        perl_ = tool("perl")
        if subprocess.run([perl_, "-MIO::Compress::Zip", "-e1"], stderr=subprocess.DEVNULL).returncode:
            raise Missing("Perl's IO::Compress::Zip")
        args = [perl_, "-e", PERL, "-" if stream else job.zip, options] + job.files()
        if stream:
            run_to_pipe(args, job)
        else:
            run(args, job)
    return make


# libarchive's bsdtar.
def bsdtar(*options, stream=False):
    def make(job):
        bsdtar_ = tool("bsdtar")
        args = [bsdtar_, "-c", "--format", "zip"] + list(options)
        if stream:
            run_to_pipe(args + ["-f", "-"] + job.members(), job)
        else:
            run(args + ["-f", job.zip] + job.members(), job)
    return make


# 7-Zip.
def sevenzip(*options):
    def make(job):
        seven = tool("7z", "7zz", "7za")
        run([seven, "a", "-tzip", "-bd"] + list(options) + [job.zip] + job.members(), job)
    return make


def sides(os_form, app_form):
    """One form for the OS archive, another for the application archive."""
    return lambda job: (os_form if job.side == "os" else app_form)(job)


def lzma_for_last_app_file(job):
    files = job.files()
    return lambda i, name: zipfile.ZIP_LZMA if job.side == "app" and name == files[-1] else zipfile.ZIP_DEFLATED


FORMS = {
    "infozip": infozip(),
    "infozip-stream": infozip(stream=True),
    "infozip-fd": infozip("-fd"),
    "infozip-fz": infozip("-fz"),
    "infozip-stored": infozip("-0"),
    "infozip-no-folders": infozip("-D"),
    "infozip-no-extra": infozip("-X"),
    "infozip-best": infozip("-9"),
    # Zip 3.0 on Unix stores the UTF-8 bytes as the name, without flag bit 11, with or without
    # -UN=UTF8 (the other producers set the bit).
    "infozip-utf8": infozip("-UN=UTF8"),
    "infozip-stream-stored": infozip("-0", stream=True),
    # Zip 3.0 with -fz and data descriptors marks the directory's offset as ZIP64 in the end
    # record and writes no ZIP64 end record: no reader can find the directory.
    "infozip-stream-fz": infozip("-fz", stream=True),
    "infozip-fd-fz": infozip("-fd", "-fz"),
    "infozip-encrypted": infozip("-P", PASSWORD),
    "python": python(),
    "python-stream": python(stream=True),
    "python-stored": python(zipfile.ZIP_STORED),
    "python-stream-stored": python(zipfile.ZIP_STORED, stream=True),
    "python-stream-zip64": python(stream=True, zip64=True),
    "python-stream-zip64-stored": python(zipfile.ZIP_STORED, stream=True, zip64=True),
    "python-bzip2": python(zipfile.ZIP_BZIP2),
    "python-lzma": python(zipfile.ZIP_LZMA),
    "python-comment": python(info=entry_comment, comment=b"archive comment"),
    "python-extra": python(info=extra_fields),
    "python-mixed": python(methods=lambda i, name: zipfile.ZIP_STORED if i % 2 else zipfile.ZIP_DEFLATED),
    "jar-cf": jar("cf", os_flags="cfM"),
    "jar-cf-os": jar("cf"),
    "jar-cfM": jar("cfM"),
    "jar-cf0": jar("cf0", os_flags="cfM0"),
    "perl": perl("Stream=0"),
    "perl-stream": perl("Stream=1", stream=True),
    "perl-zip64": perl("Stream=1,Zip64=1", stream=True),
    "perl-zip64-seekable": perl("Stream=0,Zip64=1"),
    "perl-zip64-stored": perl("Stream=1,Zip64=1,Method=store", stream=True),
    "perl-minimal": perl("Minimal=1"),
    "perl-stored": perl("Method=store"),
    "perl-stream-stored": perl("Stream=1,Method=store", stream=True),
    "bsdtar": bsdtar(),
    "bsdtar-stored": bsdtar("--options", "zip:compression=store"),
    "bsdtar-stream": bsdtar(stream=True),
    "bsdtar-zip64": bsdtar("--options", "zip:zip64"),
    "bsdtar-stream-zip64-stored": bsdtar("--options", "zip:zip64,zip:compression=store", stream=True),
    "bsdtar-zipcrypt": bsdtar("--options", "zip:encryption=zipcrypt", "--passphrase", PASSWORD),
    "bsdtar-aes": bsdtar("--options", "zip:encryption=aes256", "--passphrase", PASSWORD),
    "7z": sevenzip(),
    "7z-stored": sevenzip("-mx0"),
    "7z-best": sevenzip("-mx9"),
    "7z-utf8": sevenzip("-mcu=on"),
    "7z-deflate64": sevenzip("-mm=Deflate64"),
    "7z-bzip2": sevenzip("-mm=BZip2"),
    "7z-zipcrypto": sevenzip("-p" + PASSWORD),
    "7z-aes": sevenzip("-p" + PASSWORD, "-mem=AES256"),
    "7z-zipcrypto-app": sides(sevenzip(), sevenzip("-p" + PASSWORD)),
}


def mixed_lzma(job):
    python(methods=lzma_for_last_app_file(job))(job)


FORMS["python-mixed-lzma"] = mixed_lzma


def main():
    if sys.argv[1:] == ["--list"]:
        print("\n".join(FORMS))
        return 0
    if len(sys.argv) != 5 or sys.argv[1] not in FORMS:
        print(__doc__, file=sys.stderr)
        return 2
    form, os_dir, app_dir, out_dir = sys.argv[1:4] + [os.path.abspath(sys.argv[4])]
    os.makedirs(out_dir, exist_ok=True)
    try:
        for side, source in (("os", os_dir), ("app", app_dir)):
            job = Job(side, source, out_dir)
            FORMS[form](job)
            shutil.rmtree(job.stage)
    except Missing as e:
        print("%s is not installed" % e.args[0], file=sys.stderr)
        return SKIP
    archives = [open(os.path.join(out_dir, side + ".zip"), "rb").read() for side in ("os", "app")]
    with open(os.path.join(out_dir, "package.fwd"), "wb") as f:
        f.write(package(*archives))
    return 0


if __name__ == "__main__":
    sys.exit(main())
