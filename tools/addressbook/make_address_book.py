#!/usr/bin/env python3
"""Writes the device template's address book and call log, or a large generated address book.

    make_address_book.py                     the template's two databases under resources/device-template
    make_address_book.py --contacts N --output FILE [--calls FILE]
                                             N generated people (deterministic), for the benchmark

The schemas are resources/addressbook/AddressBook.sql and CallHistory.sql. Only the standard library is used:
the pictures (a head-and-shoulders figure on a coloured ground) are drawn from signed distances and written
as PNG with zlib and struct. Record ids follow the order of PEOPLE below, from 1.
"""

import argparse
import math
import os
import sqlite3
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
SCHEMA = os.path.join(ROOT, "resources", "addressbook", "AddressBook.sql")
CALL_SCHEMA = os.path.join(ROOT, "resources", "addressbook", "CallHistory.sql")
TEMPLATE = os.path.join(ROOT, "resources", "device-template")
ADDRESS_BOOK = os.path.join(TEMPLATE, "var", "mobile", "Library", "AddressBook", "AddressBook.sqlitedb")
CALL_HISTORY = os.path.join(TEMPLATE, "var", "wireless", "Library", "CallHistory", "call_history.db")

# 2012-05-01 09:00:00 UTC: the template's people were made then, its calls come after.
EPOCH = 1335862800

PHONE, EMAIL, ADDRESS, URL = 3, 4, 5, 23
TONES = 16
MOBILE, IPHONE, HOME, WORK, MAIN, HOMEFAX, WORKFAX, PAGER, OTHER, HOMEPAGE = (
    "_$!<Mobile>!$_", "iPhone", "_$!<Home>!$_", "_$!<Work>!$_", "_$!<Main>!$_", "_$!<HomeFAX>!$_",
    "_$!<WorkFAX>!$_", "_$!<Pager>!$_", "_$!<Other>!$_", "_$!<HomePage>!$_")


def P(first=None, last=None, org=None, phones=(), emails=(), picture=None, address=None, tones=None, **extra):
    person = dict(First=first, Last=last, Organization=org, phones=list(phones), emails=list(emails),
                  picture=picture, address=address, tones=tones or {})
    person.update(extra)
    return person


# The template's people. Several share an initial; 曾 解 单 乐 仇 朴 查 能 are family names whose index letter
# differs from their common reading; some names are Latin, start with a digit or a symbol, or are missing.
PEOPLE = [
    P("三", "张", phones=[("138-1234-5678", MOBILE), ("010-6552-1234", HOME)], picture=(52, 120, 196)),
    P("伟", "张", phones=[("13912345678", MOBILE), ("021-5432-8765", WORK), ("+86 139 0000 1111", OTHER)]),
    P("敏", "赵", phones=[("13700001111", IPHONE)], emails=[("zhaomin@example.com", HOME)]),
    P("杰伦", "周", phones=[("186-0000-2222", MOBILE)], picture=(196, 92, 60)),
    P("芳", "王", phones=[("13600003333", MOBILE), ("0755-8888-9999", WORKFAX)]),
    P("磊", "王", phones=[("15100004444", MOBILE)]),
    P("昊", "吴", phones=[("15200005555", MOBILE), ("15200005556", "公司总机")]),
    P("娜", "李", phones=[("13511112222", MOBILE)], tones={-1: "system:Old Phone", -2: "texttone:Glass"}),
    P("强", "李", phones=[("13522223333", MOBILE), ("010-8765-4321", MAIN)]),
    P("洋", "刘", phones=[("13833334444", MOBILE)], emails=[("liuyang@example.com", WORK)]),
    P("静", "陈", phones=[("18911112222", MOBILE)], picture=(88, 160, 96)),
    P("磊", "黄", phones=[("18922223333", MOBILE), ("020-3333-4444", HOME)]),
    P("炅", "何", phones=[("13044445555", MOBILE)]),
    P("一鸣", "杨", phones=[("13155556666", MOBILE)]),
    P("小红", "孙", phones=[("13266667777", MOBILE)], tones={-2: "<default>"}),
    P("建国", "马", phones=[("13377778888", MOBILE), ("13377778889", PAGER)]),
    P("丽", "朱", phones=[("13488889999", MOBILE)]),
    P("刚", "胡", phones=[("13599990000", MOBILE)]),
    P("志伟", "曾", phones=[("13600001234", MOBILE)]),
    P("小东", "解", phones=[("13600002345", MOBILE)]),
    P("田芳", "单", phones=[("13600003456", MOBILE), ("010-1234-5678", HOME)]),
    P("嘉", "乐", phones=[("13600004567", MOBILE)]),
    P("英", "仇", phones=[("13600005678", MOBILE)]),
    P("树", "朴", phones=[("13600006789", MOBILE)], picture=(150, 96, 170)),
    P("良镛", "查", phones=[("13600007890", MOBILE)]),
    P("文", "能", phones=[("13600008901", MOBILE)]),
    P("海", "郑", phones=[("13700002222", MOBILE)]),
    P("春花", "钱", phones=[("13700003333", MOBILE)]),
    P("大卫", "冯", phones=[("13700004444", MOBILE)]),
    P("晓", "邓", phones=[("13700005555", MOBILE)]),
    P("磊", "许", phones=[("13700006666", MOBILE)]),
    P("佳", "谢", phones=[("13700007777", MOBILE)]),
    P("超", "宋", phones=[("13700008888", MOBILE)]),
    P("鹏", "唐", phones=[("13700009999", MOBILE)]),
    P("雪", "韩", phones=[("13800001111", MOBILE)]),
    P("明", "高", phones=[("13800002222", MOBILE)]),
    P("亮", "罗", phones=[("13800003333", MOBILE)]),
    P("飞", "梁", phones=[("13800004444", MOBILE)]),
    P("娟", "宋", phones=[("13800005555", MOBILE)]),
    P("宇", "欧阳", phones=[("13800006666", MOBILE)]),
    P("Alice", "Brown", phones=[("+1 415 555 0100", MOBILE)], emails=[("alice@example.com", HOME)]),
    P("Bob", "Smith", phones=[("+1 212 555 0199", WORK)], picture=(210, 170, 60)),
    P("david", "lee", phones=[("+852 9123 4567", MOBILE)]),
    P("Emma", None, phones=[("+44 20 7946 0958", HOME)]),
    P(None, "Zhang", phones=[("13900007777", MOBILE)]),
    P("Zsa", "Zsa", phones=[("13900008888", MOBILE)]),
    P("Kevin", "O'Neil", phones=[("+353 1 555 0123", MOBILE)], address={
        "Street": "12 Grafton Street", "City": "Dublin", "Country": "Ireland", "CountryCode": "ie"}),
    P(None, None, org="中国移动", phones=[("10086", MAIN)]),
    P(None, None, org="12306 铁路客服", phones=[("12306", MAIN)]),
    P("114查号台", None, phones=[("114", MAIN)]),
    P("365健身", None, phones=[("021-6666-7777", WORK)]),
    P(None, None, org="@Home 宽带", phones=[("400-810-8888", WORK)]),
    P("★小明", None, phones=[("13912340000", MOBILE)]),
    P("思远", "林", org="ACME", phones=[("13912341111", WORK)], emails=[("lin@acme.example", WORK)]),
    P(None, None, phones=[("139-0000-8888", MOBILE), ("13900009999", HOME)]),
    P(None, None),
    P("婷", "徐", phones=[("13912342222", MOBILE)]),
    P("杰", "周", phones=[("13912343333", MOBILE)]),
    P("浩", "赵", phones=[("13912344444", MOBILE)], urls=[("http://zhaohao.example.com", HOMEPAGE)]),
    P("敏", "张", phones=[("13912345555", MOBILE)]),
]

# Calls: (record id or -1 for an unknown number, number, minutes after EPOCH, seconds, flags 4 in / 5 out).
CALLS = [
    (5, "13600003333", 10, 120, 4), (-1, "02112345678", 20, 30, 4), (2, "13912345678", 30, 65, 5),
    (5, "13600003333", 40, 200, 5), (11, "18911112222", 50, 15, 4), (0, "", 60, 0, 4),
    (2, "13912345678", 70, 300, 4), (41, "+1 415 555 0100", 80, 60, 5), (5, "13600003333", 90, 45, 4),
    (-1, "95555", 100, 90, 5), (19, "13600001234", 110, 20, 4), (2, "13912345678", 120, 10, 5),
]


# --- Pictures -----------------------------------------------------------------------------------------------

def png(width, height, pixel):
    """pixel(x, y) gives (r, g, b) in 0..1; an opaque 8-bit RGB PNG."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(int(round(max(0.0, min(1.0, v)) * 255)) for v in pixel(x + 0.5, y + 0.5))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9))
            + chunk(b"IEND", b""))


def avatar(size, rgb):
    """A light head and shoulders on a ground of the colour, lighter at the top."""
    ground = tuple(c / 255.0 for c in rgb)
    figure = (0.96, 0.95, 0.92)

    def pixel(x, y):
        u, v = x / size, y / size
        head = math.hypot(u - 0.5, v - 0.40) - 0.19
        body = math.hypot((u - 0.5) / 1.25, v - 1.02) - 0.36
        d = min(head, body) * size
        cover = max(0.0, min(1.0, 0.5 - d))
        shade = 1.0 + 0.25 * (0.5 - v)
        base = tuple(min(1.0, c * shade) for c in ground)
        return tuple(base[i] + (figure[i] - base[i]) * cover for i in range(3))

    return png(size, size, pixel)


# --- Writing ------------------------------------------------------------------------------------------------

def fresh(path, schema):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    for suffix in ("", "-journal", "-wal", "-shm"):
        if os.path.exists(path + suffix):
            os.remove(path + suffix)
    db = sqlite3.connect(path)
    with open(schema, encoding="utf-8") as f:
        db.executescript(f.read())
    return db


def label_number(db, label):
    row = db.execute("SELECT ROWID FROM ABMultiValueLabel WHERE value = ?", (label,)).fetchone()
    if row:
        return row[0]
    return db.execute("INSERT INTO ABMultiValueLabel (value) VALUES (?)", (label,)).lastrowid


def key_number(db, key):
    return db.execute("SELECT ROWID FROM ABMultiValueEntryKey WHERE value = ?", (key,)).fetchone()[0]


def add_person(db, person, when, pictures):
    rowid = db.execute(
        "INSERT INTO ABPerson (First, Last, Organization, Kind, CreationDate, ModificationDate)"
        " VALUES (?, ?, ?, ?, ?, ?)",
        (person["First"], person["Last"], person["Organization"],
         1 if person["Organization"] and not (person["First"] or person["Last"]) else 0, when, when)).lastrowid

    def values(prop, items):
        for identifier, (value, label) in enumerate(items):
            db.execute("INSERT INTO ABMultiValue (record_id, property, identifier, label, value)"
                       " VALUES (?, ?, ?, ?, ?)", (rowid, prop, identifier, label_number(db, label), value))

    values(PHONE, person["phones"])
    values(EMAIL, person["emails"])
    values(URL, person.get("urls", []))
    if person["address"]:
        uid = db.execute("INSERT INTO ABMultiValue (record_id, property, identifier, label, value)"
                         " VALUES (?, ?, 0, ?, NULL)", (rowid, ADDRESS, label_number(db, HOME))).lastrowid
        for key, text in person["address"].items():
            db.execute("INSERT INTO ABMultiValueEntry (parent_id, key, value) VALUES (?, ?, ?)",
                       (uid, key_number(db, key), text))
    for identifier, value in sorted(person["tones"].items()):
        db.execute("INSERT INTO ABMultiValue (record_id, property, identifier, label, value)"
                   " VALUES (?, ?, ?, 1, ?)", (rowid, TONES, identifier, value))
    if person["picture"]:
        full, thumb = pictures(person["picture"])
        db.execute("INSERT INTO ABFullSizeImage (record_id, data) VALUES (?, ?)", (rowid, full))
        db.execute("INSERT INTO ABThumbnailImage (record_id, data) VALUES (?, ?)", (rowid, thumb))
    return rowid


def finish(db):
    db.commit()
    db.execute("VACUUM")
    db.close()


def write_template():
    cache = {}

    def pictures(rgb):
        if rgb not in cache:
            cache[rgb] = (avatar(160, rgb), avatar(48, rgb))
        return cache[rgb]

    db = fresh(ADDRESS_BOOK, SCHEMA)
    for i, person in enumerate(PEOPLE):
        add_person(db, person, EPOCH + i * 60, pictures)
    finish(db)

    calls = fresh(CALL_HISTORY, CALL_SCHEMA)
    for record, number, minutes, seconds, flags in CALLS:
        calls.execute("INSERT INTO call (address, date, duration, flags, id) VALUES (?, ?, ?, ?, ?)",
                      (number, EPOCH + 86400 + minutes * 60, seconds, flags, record))
    finish(calls)
    print(f"{os.path.relpath(ADDRESS_BOOK, ROOT)}: {len(PEOPLE)} people")
    print(f"{os.path.relpath(CALL_HISTORY, ROOT)}: {len(CALLS)} calls")


SURNAMES = "张王李赵刘陈杨黄吴周徐孙马朱胡郭何林罗高郑梁谢宋唐许韩冯邓曹彭曾萧田董袁潘蒋蔡余杜叶程魏苏吕丁任沈姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴莫孔向汤解单乐仇朴查能"
GIVEN = "伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英华玉兰萍鹏辉玲建国红梅琳飞斌宇浩凯健俊帆帅旭宁龙林欣佳鑫思远雪婷晨阳"
LATIN_FIRST = ["Alice", "Bob", "Carol", "David", "Emma", "Frank", "Grace", "Henry", "Ivy", "Jack", "Kate", "Leo"]
LATIN_LAST = ["Brown", "Smith", "Jones", "Miller", "Davis", "Wilson", "Moore", "Taylor", "Clark", "Lewis"]


def write_generated(count, output, calls_output):
    """count people: mostly Chinese names, some Latin, organisations, digits and nameless; one in eight with a
    picture; one to three phones each."""
    state = [20120501]

    def rand(n):
        state[0] = (state[0] * 1103515245 + 12345) & 0x7FFFFFFF
        return state[0] % n

    colours = [(52, 120, 196), (196, 92, 60), (88, 160, 96), (150, 96, 170), (210, 170, 60)]
    shared = [(avatar(96, c), avatar(40, c)) for c in colours]
    db = fresh(output, SCHEMA)
    labels = [MOBILE, MOBILE, IPHONE, HOME, WORK, MAIN, OTHER]
    for i in range(count):
        kind = rand(100)
        if kind < 80:
            person = P(GIVEN[rand(len(GIVEN))] + ("" if rand(2) else GIVEN[rand(len(GIVEN))]),
                       SURNAMES[rand(len(SURNAMES))])
        elif kind < 92:
            person = P(LATIN_FIRST[rand(len(LATIN_FIRST))], LATIN_LAST[rand(len(LATIN_LAST))])
        elif kind < 96:
            person = P(None, None, org=f"{rand(1000)}号店" if rand(2) else "公司" + GIVEN[rand(len(GIVEN))])
        elif kind < 99:
            person = P(f"{100 + rand(900)}服务", None)
        else:
            person = P(None, None)
        person["phones"] = [(f"1{3 + rand(6)}{rand(10 ** 9):09d}", labels[rand(len(labels))])
                            for _ in range(1 + rand(3))]
        if rand(8) == 0:
            person["picture"] = rand(len(shared))
        add_person(db, person, EPOCH + i, lambda index: shared[index])
    finish(db)
    print(f"{output}: {count} people")
    if calls_output:
        calls = fresh(calls_output, CALL_SCHEMA)
        for i in range(count // 10):
            calls.execute("INSERT INTO call (address, date, duration, flags, id) VALUES (?, ?, ?, ?, ?)",
                          ("", EPOCH + i * 60, 30, 4, 1 + rand(count)))
        finish(calls)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--contacts", type=int, help="generate this many people instead of the template")
    parser.add_argument("--output", help="the generated address book")
    parser.add_argument("--calls", help="also a call log for the generated people")
    args = parser.parse_args()
    if args.contacts is None:
        write_template()
    elif args.output and args.contacts >= 0:
        write_generated(args.contacts, args.output, args.calls)
    else:
        parser.error("--contacts needs --output")


if __name__ == "__main__":
    sys.exit(main())
