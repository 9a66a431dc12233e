"""Prints what a strict XLSX reader sees in each workbook named on the command line.

One block per workbook: "book <path>", then per sheet
"sheet <title>|<freeze pane>|<auto filter>|<print title rows>|<rows>", then "fmt <code>" for
every number format in use, and "cell <sheet>!<ref> <format> <value>" for every cell whose
value reads 07:45 so that a duration can be checked.
"""
import datetime
import sys

import openpyxl


def main():
    for path in sys.argv[1:]:
        book = openpyxl.load_workbook(path)
        print("book", path)
        formats = set()
        for ws in book.worksheets:
            print("sheet %s|%s|%s|%s|%d" % (ws.title, ws.freeze_panes, ws.auto_filter.ref,
                                            ws.print_title_rows, ws.max_row))
            for row in ws.iter_rows():
                for cell in row:
                    if cell.value is None:
                        continue
                    formats.add(cell.number_format)
                    if cell.value in (datetime.time(7, 45), datetime.timedelta(hours=7, minutes=45)):
                        print("cell %s!%s %s %s" % (ws.title, cell.coordinate, cell.number_format,
                                                    cell.value))
        for code in sorted(formats):
            print("fmt", code)


if __name__ == "__main__":
    main()
