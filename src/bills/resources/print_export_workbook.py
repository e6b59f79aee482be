# Edits one workbook in place through the office suite's scripting bridge, in an office that is
# kept running for later jobs (the program ends it).
# Arguments: pipe name, job file (JSON). Exit codes: 0 saved, 3 the sheet is missing, 1 failure.
import json
import sys
import time

import uno
from com.sun.star.beans import PropertyValue

CLEAR_FLAGS = 1 | 2 | 4 | 16  # values, dates, texts, formulas; formats stay


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def connect(pipe, seconds):
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    deadline = time.time() + seconds
    while True:
        try:
            return resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
        except Exception:
            if time.time() > deadline:
                raise
            time.sleep(0.1)


def text_format_key(doc):
    formats = doc.NumberFormats
    locale = uno.createUnoStruct("com.sun.star.lang.Locale")
    key = formats.queryKey("@", locale, False)
    if key == -1:
        key = formats.addNew("@", locale)
    return key


def edit(doc, job):
    sheets = doc.Sheets
    if not sheets.hasByName(job["sheet"]):
        return 3
    sheet = sheets.getByName(job["sheet"])
    # the sheet and the workbook window are saved visible (headless, the window is never shown)
    sheet.IsVisible = True
    cursor = sheet.createCursor()
    cursor.gotoEndOfUsedArea(False)
    last = cursor.RangeAddress.EndRow + 1
    if last >= 2:
        sheet.getCellRangeByName("%s2:%s%d" % (job["clearFrom"], job["clearTo"], last)).clearContents(CLEAR_FLAGS)
    key = text_format_key(doc)
    for column in job["textColumns"]:
        sheet.Columns.getByName(column).NumberFormat = key
    for c in job["cells"]:
        cell = sheet.getCellRangeByName("%s%d" % (c["column"], c["row"]))
        if c["kind"] == "integer":
            cell.Value = int(c["value"])
        elif c["kind"] == "number":
            cell.Value = float(c["value"])
        else:
            cell.String = c["value"]
    doc.store()
    return 0


def main():
    pipe, job_path = sys.argv[1], sys.argv[2]
    with open(job_path, encoding="utf-8") as f:
        job = json.load(f)
    ctx = connect(pipe, job.get("connectSeconds", 55))
    desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
    url = uno.systemPathToFileUrl(job["path"])
    # never run the template's macros
    doc = desktop.loadComponentFromURL(url, "_blank", 0, (prop("Hidden", True), prop("MacroExecutionMode", 0), prop("ReadOnly", False)))
    if doc is None:
        sys.stderr.write("cannot open the workbook\n")
        return 1
    try:
        code = edit(doc, job)
    finally:
        doc.close(True)
    return code


if __name__ == "__main__":
    try:
        sys.exit(main())
    except SystemExit:
        raise
    except Exception as e:
        sys.stderr.write("%s %s\n" % (type(e).__name__, e))
        sys.exit(1)
