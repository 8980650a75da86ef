#!/usr/bin/env python3
"""Checks every #include of src/ against the folder rules (the layering of the top README).

A folder may include its own headers and those of the folders listed for it below; the engine's
families may include only the families listed for them; Qt, OpenCV and FFmpeg headers only where
listed. The rules must also cover what CMakeLists.txt links: every folder that a library built
from an existing folder (`trelmo_layer`) reaches through its links must be one its rule allows
(a rule may name a folder the library is about to link). Prints one line per broken rule and exits 1 when there is any, 0 otherwise.
"""
import pathlib
import re
import sys

# Folder -> the folders of src/ it may include (besides itself).
MAY_INCLUDE = {
    "base": set(),
    "imaging": {"base"},
    "seq2print": {"imaging", "base"},
    "views": {"imaging", "base"},
    "disparity": {"imaging", "base"},
    "align": {"imaging", "base"},
    "settings": {"base"},
    "job": {"seq2print", "imaging", "base"},
    "job_form": {"job", "seq2print", "imaging", "base"},
    "window_work": {"job_form", "job", "seq2print", "imaging", "base"},
    "app": {"window_work", "job_form", "job", "settings", "seq2print", "imaging", "base"},
    "batch": {"job", "seq2print", "imaging", "base"},
    "preview": {"job", "seq2print", "imaging", "base"},
    "views_cli": {"views", "disparity", "align", "align_cli", "job", "seq2print", "imaging",
                  "base"},
    "align_cli": {"align", "views", "job", "seq2print", "imaging", "base"},
    "workshop": {"window_work", "preview", "views_cli", "align_cli", "views", "disparity", "align",
                 "job", "job_form", "settings", "seq2print", "imaging", "base"},
}

# The engine's families: family -> the families it may include (prompt.h is at the top).
FAMILIES = {
    "calibration": set(),
    "canvas": {"calibration"},
    "sequence": set(),
    "run": {"canvas", "calibration", "sequence"},
    "preview": {"run", "sequence", "canvas", "calibration"},
    "chart": {"canvas", "run"},
    "press": {"canvas", "calibration", "run", "sequence"},
}
FAMILIES_PROMPT = {"canvas", "sequence", "run", "chart", "press"}

# Outside libraries kept to some folders.
QT = re.compile(r"^<Q[A-Za-z]*(/|>)|^<Qt")
OPENCV = re.compile(r"^<opencv2/")
FFMPEG = re.compile(r"^<lib(avformat|avcodec|swscale|avutil)/")
QT_FOLDERS = {"job_form", "window_work", "app", "preview", "workshop"}
OPENCV_FOLDERS = {"align", "disparity", "views"}
FFMPEG_FOLDERS = {"imaging"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"][^>"]+[>"])')


def check_file(path: pathlib.Path, src: pathlib.Path) -> list[str]:
    rel = path.relative_to(src)
    folder = rel.parts[0]
    family = rel.parts[1] if folder == "seq2print" and len(rel.parts) > 2 else None
    faults = []
    allowed = MAY_INCLUDE.get(folder)
    if allowed is None:
        return [f"{rel}: the folder {folder}/ has no rule in scripts/check_includes.py"]
    for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
        match = INCLUDE.match(line)
        if not match:
            continue
        target = match.group(1)
        name = target[1:-1]
        where = f"{rel}:{number}: {target}"
        if target.startswith('"'):
            parts = name.split("/")
            if name.endswith(".moc"):
                continue
            if len(parts) < 2:
                faults.append(f"{where} names no folder (write it from src/)")
                continue
            top = parts[0]
            if top != folder and top not in allowed:
                faults.append(f"{where}: {folder}/ may not include {top}/")
            elif top == "seq2print" and folder == "seq2print" and family:
                sub = parts[1] if len(parts) > 2 else None
                if sub is None:
                    if name != "seq2print/prompt.h" or family not in FAMILIES_PROMPT:
                        faults.append(f"{where}: seq2print/{family}/ may not include {name}")
                elif sub != family and sub not in FAMILIES.get(family, set()):
                    faults.append(f"{where}: seq2print/{family}/ may not include seq2print/{sub}/")
        else:
            if QT.match(target) and folder not in QT_FOLDERS:
                faults.append(f"{where}: Qt only in {', '.join(sorted(QT_FOLDERS))}")
            if OPENCV.match(target) and folder not in OPENCV_FOLDERS:
                faults.append(f"{where}: OpenCV only in {', '.join(sorted(OPENCV_FOLDERS))}")
            if FFMPEG.match(target) and folder not in FFMPEG_FOLDERS:
                faults.append(f"{where}: FFmpeg only in {', '.join(sorted(FFMPEG_FOLDERS))}")
    return faults


def linked_folders(root: pathlib.Path) -> dict[str, set[str]]:
    """Folder -> the folders its library reaches through CMakeLists.txt's links."""
    text = (root / "CMakeLists.txt").read_text()
    folder_of = dict(re.findall(r"trelmo_layer\(\s*(\S+)\s+(\S+)\s*\)", text))
    links: dict[str, set[str]] = {target: set() for target in folder_of}
    for target, words in re.findall(r"target_link_libraries\(\s*(\S+)\s+([^)]*)\)", text):
        if target in links:
            links[target].update(w for w in words.split() if w in folder_of)
    reached: dict[str, set[str]] = {}
    for target, folder in folder_of.items():
        seen, todo = set(), list(links[target])
        while todo:
            t = todo.pop()
            if t not in seen:
                seen.add(t)
                todo += links.get(t, set())
        reached[folder] = {folder_of[t] for t in seen} - {folder}
    return reached


def check_links(root: pathlib.Path, src: pathlib.Path) -> list[str]:
    existing = {p.name for p in src.iterdir() if p.is_dir()}
    faults = []
    for folder, reached in sorted(linked_folders(root).items()):
        if folder not in existing:
            continue
        beyond = reached - MAY_INCLUDE.get(folder, set())
        if beyond:
            faults.append(f"CMakeLists.txt links {folder}/ to {sorted(beyond)}, which "
                          f"scripts/check_includes.py does not let it include")
    return faults


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent)
    src = root / "src"
    faults = []
    checked = 0
    for path in sorted(src.rglob("*")):
        if path.suffix in {".h", ".cpp", ".in"} and path.is_file():
            checked += 1
            faults += check_file(path, src)
    faults += check_links(root, src)
    for fault in faults:
        print(fault)
    print(f"check_includes: {checked} files, {len(faults)} broken rules")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
