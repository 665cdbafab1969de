#!/usr/bin/env python3
"""The PE analyser and its listings against python3-pefile.

kvpedump prints what our classes read from each file (headers, sections,
imports with hints and ordinals, exports, resources); pefile reads the same
files independently. Samples: the mingw-built fixtures (PE32 and PE32+, with a
bound import, ordinal imports and exports, resources) and a few hundred
libraries of Wine and of the mingw runtime.
"""
import glob
import json
import os
import subprocess
import sys

try:
    import pefile
except ImportError:  # the Debian module sits beside the system interpreter
    sys.path.append('/usr/lib/python3/dist-packages')
    import pefile

HOST = os.environ.get('KORVANTA_HOST_BIN', 'build/native/hostbin')
FIXTURES = os.path.join(os.environ.get('KORVANTA_FIXTURES', 'build/native/fixtures'), 'scanner', 'pe')
MAX_SIZE = 2 * 1024 * 1024
MAX_EXPORTS = 2998


def samples():
    files = sorted(glob.glob(os.path.join(FIXTURES, '*.exe')) + glob.glob(os.path.join(FIXTURES, '*.dll')))
    wine = sorted(glob.glob('/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/*.dll'))
    wine = [f for f in wine if os.path.getsize(f) <= MAX_SIZE]
    files += wine[:260]
    files += sorted(glob.glob('/usr/lib/x86_64-linux-gnu/wine/i386-windows/*.dll'))
    for pattern in ('/usr/lib/gcc/*-w64-mingw32/*/*.dll', '/usr/*-w64-mingw32/lib/*.dll'):
        files += sorted(f for f in glob.glob(pattern) if os.path.getsize(f) <= MAX_SIZE)
    return files


def dump(files):
    out = []
    for i in range(0, len(files), 40):
        r = subprocess.run([os.path.join(HOST, 'kvpedump')] + files[i:i + 40],
                           check=True, capture_output=True, text=True)
        out += [json.loads(line) for line in r.stdout.splitlines()]
    return out


def section_name(raw):
    name = raw[:6]
    return name.split(b'\0')[0].decode('latin-1')


def text(b):
    return b.decode('gbk', 'replace') if isinstance(b, bytes) else (b or '')


class Checker:
    def __init__(self):
        self.failures = []

    def eq(self, file, what, ours, theirs):
        if ours != theirs:
            self.failures.append('%s: %s: ours %r, pefile %r' % (os.path.basename(file), what, ours, theirs))

    def check(self, d):
        f = d['file']
        pe = pefile.PE(f, fast_load=True)
        pe.parse_data_directories(directories=[
            pefile.DIRECTORY_ENTRY['IMAGE_DIRECTORY_ENTRY_IMPORT'],
            pefile.DIRECTORY_ENTRY['IMAGE_DIRECTORY_ENTRY_EXPORT'],
            pefile.DIRECTORY_ENTRY['IMAGE_DIRECTORY_ENTRY_RESOURCE']])
        self.eq(f, 'parsed', d['parsed'], True)
        if not d['parsed']:
            return
        fh, oh = pe.FILE_HEADER, pe.OPTIONAL_HEADER
        for k in ('Machine', 'NumberOfSections', 'TimeDateStamp', 'SizeOfOptionalHeader', 'Characteristics'):
            self.eq(f, k, d['file_header'][k], getattr(fh, k))
        for k in ('Magic', 'MajorLinkerVersion', 'MinorLinkerVersion', 'AddressOfEntryPoint', 'BaseOfCode',
                  'ImageBase', 'SectionAlignment', 'FileAlignment', 'SizeOfImage', 'SizeOfHeaders', 'CheckSum',
                  'Subsystem', 'DllCharacteristics', 'SizeOfStackReserve', 'NumberOfRvaAndSizes'):
            self.eq(f, k, d['optional_header'][k], getattr(oh, k))
        dirs = [[x.VirtualAddress, x.Size] for x in oh.DATA_DIRECTORY][:16]
        dirs += [[0, 0]] * (16 - len(dirs))
        self.eq(f, 'directories', d['optional_header']['directories'], dirs)
        theirs = [{'Name': section_name(s.Name), 'VirtualSize': s.Misc_VirtualSize,
                   'VirtualAddress': s.VirtualAddress, 'SizeOfRawData': s.SizeOfRawData,
                   'PointerToRawData': s.PointerToRawData, 'Characteristics': s.Characteristics}
                  for s in pe.sections]
        self.eq(f, 'sections', d['sections'], theirs)
        # Ordinary programs and libraries: no import table outside the file.
        self.eq(f, 'header_corrupted', d['header_corrupted'], False)

        self.eq(f, 'mapped', d['mapped'], True)
        imports = getattr(pe, 'DIRECTORY_ENTRY_IMPORT', [])
        self.eq(f, 'modules', [m['module'] for m in d['imports']], [text(e.dll) for e in imports])
        seen = set()
        for ours, e in zip(d['imports'], imports):
            key = ours['module'].upper()
            if key in seen:  # the listing reads the first descriptor of a module
                continue
            seen.add(key)
            theirs = [[text(i.name), (i.ordinal if i.import_by_ordinal else i.hint) & 0xFFFF] for i in e.imports]
            self.eq(f, 'functions of ' + ours['module'], ours['functions'], theirs)
            self.eq(f, 'import flag of ' + ours['module'], ours['malicious'], False)
        # Only a missing import directory marks the listing (an empty one does not).
        self.eq(f, 'imports_malicious', d['imports_malicious'], oh.DATA_DIRECTORY[1].VirtualAddress == 0)

        exp = getattr(pe, 'DIRECTORY_ENTRY_EXPORT', None)
        if exp is None:
            self.eq(f, 'export_count', d['export_count'], 0)
        else:
            n, base = exp.struct.NumberOfFunctions, exp.struct.Base
            self.eq(f, 'export_name', d['export_name'], text(exp.name))
            self.eq(f, 'export_count', d['export_count'], n)
            too_many = n > MAX_EXPORTS
            self.eq(f, 'abnormal_export', d['abnormal_export'], too_many or not text(exp.name).strip())
            if not too_many and n > 0:
                rows = d['exports']
                self.eq(f, 'export rows', len(rows), n)
                self.eq(f, 'ordinal texts', [r[1] for r in rows],
                        ['%05d (&H%X)' % (r + base, r + base) for r in range(n)])
                names = {s.ordinal - base: text(s.name) for s in exp.symbols if s.name}
                self.eq(f, 'export names', {i: r[0] for i, r in enumerate(rows) if r[0]}, names)

        res = []
        def ident(e):
            return (str(e.name), False) if e.name is not None else (str(e.id), True)
        for t in getattr(pe, 'DIRECTORY_ENTRY_RESOURCE', None) and pe.DIRECTORY_ENTRY_RESOURCE.entries or []:
            if not hasattr(t, 'directory'):
                continue
            for n in t.directory.entries:
                if not hasattr(n, 'directory'):
                    continue
                for l in n.directory.entries:
                    if hasattr(l, 'data'):
                        res.append(list(ident(t)) + list(ident(n)) + [l.id, l.data.struct.OffsetToData, l.data.struct.Size])
        self.eq(f, 'resources', d['resources'], res)
        listed = []
        skip = {'1', '2', '3', '4', '5', '6', '7', '8', '9', '11', '12', '14', '16', '17', '19', '21', '22', '23', '24', 'AVI'}
        for r in res:
            pair = [r[0], r[2]]
            if r[0] not in skip and pair not in listed:
                listed.append(pair)
        self.eq(f, 'listed resources', d['listed_resources'], listed)


def main():
    files = samples()
    if len(files) < 200:
        print('too few samples: %d' % len(files))
        return 1
    checker = Checker()
    for d in dump(files):
        checker.check(d)
    for line in checker.failures[:60]:
        print(line)
    print('%d files, %d differences' % (len(files), len(checker.failures)))
    return 1 if checker.failures else 0


if __name__ == '__main__':
    sys.exit(main())
