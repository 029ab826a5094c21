#!/usr/bin/env python3
"""Runs the installed program without a display on every outside file it reads, each replaced
by a link to /dev/zero, a link to /dev/urandom, a FIFO nobody writes to, or a sparse file far
over its cap: every run must end within its time bound, stay under its memory bound, say on
stderr which file was refused, and change nothing outside the program's own folders (the
folder of the user's photos is compared before and after).

    hostile_inputs.py INSTALL_FOLDER [--seconds N] [--megabytes N]
"""
import hashlib
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time

KINDS = ["zero", "urandom", "fifo", "huge"]


def plant(path, kind):
    if os.path.lexists(path):
        os.remove(path)
    if kind == "zero":
        os.symlink("/dev/zero", path)
    elif kind == "urandom":
        os.symlink("/dev/urandom", path)
    elif kind == "fifo":
        os.mkfifo(path, 0o600)
    else:
        with open(path, "wb") as f:
            f.truncate(64 << 20)


def digest(folder):
    lines = []
    for root, dirs, files in os.walk(folder):
        for name in sorted(dirs + files):
            p = os.path.join(root, name)
            st = os.lstat(p)
            line = os.path.relpath(p, folder)
            if stat.S_ISREG(st.st_mode):
                with open(p, "rb") as f:
                    line += " " + hashlib.sha256(f.read()).hexdigest()
            elif stat.S_ISLNK(st.st_mode):
                line += " -> " + os.readlink(p)
            lines.append(line)
    return "\n".join(sorted(lines))


def run(program, args, env, seconds):
    """Exit code (None when killed), stderr and the peak resident memory in MB."""
    err = tempfile.TemporaryFile()
    proc = subprocess.Popen([program] + args, env=env, stdout=subprocess.DEVNULL, stderr=err)
    peak = 0
    start = time.monotonic()
    while proc.poll() is None:
        try:
            with open("/proc/%d/status" % proc.pid) as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        peak = max(peak, int(line.split()[1]) // 1024)
        except OSError:
            pass
        if time.monotonic() - start > seconds:
            proc.kill()
            proc.wait()
            err.seek(0)
            return None, err.read().decode(errors="replace"), peak
        time.sleep(0.01)
    err.seek(0)
    return proc.returncode, err.read().decode(errors="replace"), peak


def main():
    install = os.path.abspath(sys.argv[1])
    seconds = 10.0
    megabytes = 200
    if "--seconds" in sys.argv:
        seconds = float(sys.argv[sys.argv.index("--seconds") + 1])
    if "--megabytes" in sys.argv:
        megabytes = int(sys.argv[sys.argv.index("--megabytes") + 1])
    failures = []
    with tempfile.TemporaryDirectory(prefix="kestrova-hostile-") as root:
        copy = os.path.join(root, "install")
        shutil.copytree(install, copy, symlinks=True)
        home = os.path.join(root, "home")
        photos = os.path.join(root, "photos")
        os.makedirs(os.path.join(home, "run"), mode=0o700)
        shutil.copytree(os.path.join(install, "Examples", "Photos"), photos)
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        env.update(HOME=home, XDG_CACHE_HOME=os.path.join(home, "cache"),
                   XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_RUNTIME_DIR=os.path.join(home, "run"),
                   KESTROVA_INSTALL_DIR=copy, KESTROVA_PRINTER_SOURCES="file",
                   KESTROVA_PRINT_FOLDER=os.path.join(home, "printed"),
                   KESTROVA_DEFAULT_PRINTER="Kestrova File Printer,VARNO FilePrinter,file:")
        settings = os.path.join(home, "config", "VARNO", "registry.ini")
        os.makedirs(os.path.dirname(settings))
        start = os.path.join(root, "start.ini")
        order = os.path.join(root, "card", "MISC", "AUTPRINT.MRK")
        os.makedirs(os.path.dirname(order))
        photo = os.path.join(root, "photo.jpg")
        layout = os.path.join(root, "layout.KVF")

        def hidden_print(source, layout_id="A4_4.KVF"):
            with open(start, "w") as f:
                f.write("[AvailablePanel]\nOpenning=FALSE\nSelectSource=FALSE\n"
                        "SelectPhoto=FALSE\nSelectLayout=FALSE\nPrint=FALSE\n"
                        "[SelectSource]\nFile1=%s\n[LayoutSelect]\nLayoutID=%s\n"
                        % (source, layout_id))

        # (what, the file replaced, how the run is started, the words stderr must hold)
        one = os.path.join(photos, sorted(os.listdir(photos))[0])
        cases = [
            ("settings", settings, lambda: hidden_print(one), ["-f", start], settings),
            ("start file", start, lambda: None, ["-f", start], start),
            ("print order", order, lambda: None, ["-dpof", order], None),
            ("photo", photo, lambda: hidden_print(photo), ["-f", start], photo),
            ("layout", layout, lambda: hidden_print(one, layout), ["-f", start],
             "cannot be used"),
            ("configuration", os.path.join(copy, "Config", "VRKS3.CFG"), lambda: None, [],
             "VRKS3.CFG"),
            # A print without panels needs no panel of ui.def: it goes on, saying why.
            ("definition", os.path.join(copy, "Config", "ui.def"), lambda: hidden_print(one),
             ["-f", start], "ui.def"),
        ]
        program = os.path.join(copy, "kestrova")
        before = digest(photos)
        for what, target, prepare, args, said in cases:
            saved = target + ".saved"
            if os.path.exists(target):
                shutil.move(target, saved)
            for kind in KINDS:
                prepare()
                plant(target, kind)
                code, err, peak = run(program, args, env, seconds)
                name = "%s as %s" % (what, kind)
                if code is None:
                    failures.append("%s: still running after %g s" % (name, seconds))
                elif code < 0 or code > 3:
                    failures.append("%s: ended with %d\n%s" % (name, code, err))
                if peak > megabytes:
                    failures.append("%s: %d MB resident (bound %d MB)" % (name, peak, megabytes))
                if said and said not in err:
                    failures.append("%s: stderr does not name %s:\n%s" % (name, said, err))
                if "\n\n" in err:
                    failures.append("%s: an empty line on stderr:\n%s" % (name, err))
                print("%-28s exit %s, %4d MB, %s" % (name, code, peak,
                                                    err.strip().splitlines()[:1]))
                os.remove(target)
            if os.path.exists(saved):
                shutil.move(saved, target)
        if digest(photos) != before:
            failures.append("the photos folder changed")
    for f in failures:
        print("FAILED: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
