<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="vi_VN" sourcelanguage="en">
<context>
    <name>Notice</name>
    <message>
        <source>Quillory cannot open its window</source>
        <extracomment>A notification&apos;s title when the main window cannot be shown; its body says why, in English.</extracomment>
        <translation>Quillory không mở được cửa sổ</translation>
    </message>
    <message>
        <source>Import failed: %1</source>
        <extracomment>A notification once the import&apos;s window has gone: %1 is why, in the core&apos;s words.</extracomment>
        <translation>Không nhập được: %1</translation>
    </message>
    <message numerus="yes">
        <source>Imported %n words</source>
        <extracomment>A notification once the import&apos;s window has gone: how many words the import added.</extracomment>
        <translation>
            <numerusform>Đã nhập %n từ</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>, %n duplicates skipped</source>
        <extracomment>Follows the count of words imported when the list held words the book had already.</extracomment>
        <translation>
            <numerusform>, bỏ qua %n từ trùng lặp</numerusform>
        </translation>
    </message>
    <message>
        <source>The Quillory window closed unexpectedly</source>
        <extracomment>A notification when the window&apos;s own process crashed; its Open starts a new window. Its body says why, in English.</extracomment>
        <translation>Cửa sổ Quillory đã đóng đột ngột</translation>
    </message>
</context>
<context>
    <name>Reminder</name>
    <message>
        <source>Open</source>
        <extracomment>A reminder&apos;s button: opens the word in the word book.</extracomment>
        <translation>Mở</translation>
    </message>
    <message>
        <source>Again</source>
        <extracomment>A reminder&apos;s grade: the word was not recalled; it comes back soon.</extracomment>
        <translation>Lại</translation>
    </message>
    <message>
        <source>Good</source>
        <extracomment>A reminder&apos;s grade: the word was recalled.</extracomment>
        <translation>Tốt</translation>
    </message>
    <message>
        <source>Show Meaning</source>
        <extracomment>A quiz reminder&apos;s button: shows the word&apos;s meaning.</extracomment>
        <translation>Hiện nghĩa</translation>
    </message>
    <message>
        <source>Undo</source>
        <extracomment>The confirmation&apos;s button: takes the grade back.</extracomment>
        <translation>Hoàn tác</translation>
    </message>
    <message>
        <source>That grade was already taken back</source>
        <extracomment>What Undo says once its grade was taken back another way.</extracomment>
        <translation>Đánh giá đó đã được hoàn tác rồi</translation>
    </message>
    <message>
        <source>Next: %1</source>
        <extracomment>The confirmation&apos;s second line: when the graded word is due again; %1 is &quot;today&quot;, &quot;tomorrow&quot;, &quot;in 3 days&quot; or the date.</extracomment>
        <translation>Ôn lại vào: %1</translation>
    </message>
    <message>
        <source>today</source>
        <extracomment>The confirmation names when the graded word is due again: still today.</extracomment>
        <translation>hôm nay</translation>
    </message>
    <message>
        <source>tomorrow</source>
        <extracomment>The confirmation names when the graded word is due again: tomorrow (the next learning day).</extracomment>
        <translation>ngày mai</translation>
    </message>
    <message numerus="yes">
        <source>in %n days</source>
        <extracomment>The confirmation names when the graded word is due again: in %n days (2 to 7).</extracomment>
        <translation>
            <numerusform>sau %n ngày</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>StartFailure</name>
    <message>
        <source>Quillory cannot start</source>
        <extracomment>The title of the dialog (or notification) of a start that cannot go on.</extracomment>
        <translation>Không thể khởi động Quillory</translation>
    </message>
    <message>
        <source>Quillory cannot open its word book.</source>
        <extracomment>The first line of the dialog when the word book cannot be opened.</extracomment>
        <translation>Quillory không mở được sổ từ vựng.</translation>
    </message>
    <message>
        <source>Quillory cannot start.</source>
        <extracomment>The first line of the dialog when anything else stops the start.</extracomment>
        <translation>Không thể khởi động Quillory.</translation>
    </message>
</context>
<context>
    <name>Tray</name>
    <message>
        <source>Open</source>
        <extracomment>The tray menu&apos;s item that shows the main window.</extracomment>
        <translation>Mở</translation>
    </message>
    <message>
        <source>Quit</source>
        <extracomment>The tray menu&apos;s item that ends the program.</extracomment>
        <translation>Thoát</translation>
    </message>
    <message>
        <source>Quillory</source>
        <extracomment>The tray icon&apos;s tooltip: the program&apos;s name, which stays as it is, and may say what it is.</extracomment>
        <translation>Quillory – luyện từ vựng</translation>
    </message>
    <message>
        <source>No notification service is running: reminders cannot be shown</source>
        <extracomment>Said in the tray&apos;s tooltip when no notification server runs on the desktop.</extracomment>
        <translation>Không có dịch vụ thông báo nào đang chạy: không thể hiển thị lời nhắc</translation>
    </message>
</context>
<context>
    <name>Window</name>
    <message>
        <source>About Quillory</source>
        <extracomment>The About window&apos;s title.</extracomment>
        <translation>Giới thiệu Quillory</translation>
    </message>
    <message>
        <source>Export words</source>
        <extracomment>The title of the dialog that saves the exported words.</extracomment>
        <translation>Xuất từ</translation>
    </message>
    <message>
        <source>CSV files (*.csv);;All files (*)</source>
        <extracomment>The save dialog&apos;s file types; the patterns in brackets stay as they are.</extracomment>
        <translation>Tệp CSV (*.csv);;Tất cả các tệp (*)</translation>
    </message>
    <message>
        <source>Import a flashcard deck</source>
        <extracomment>The title of the dialog that opens a flashcard deck to import.</extracomment>
        <translation>Nhập bộ thẻ ghi nhớ</translation>
    </message>
    <message>
        <source>Flashcard decks (*.apkg *.colpkg);;All files (*)</source>
        <extracomment>The open dialog&apos;s file types; the patterns in brackets stay as they are.</extracomment>
        <translation>Bộ thẻ ghi nhớ (*.apkg *.colpkg);;Tất cả các tệp (*)</translation>
    </message>
    <message>
        <source>Choose the folder to keep in step through</source>
        <extracomment>The title of the dialog that chooses the folder the word book is kept in step through (a folder a sync tool or a cloud drive keeps on every computer).</extracomment>
        <translation>Chọn thư mục để đồng bộ</translation>
    </message>
</context>
</TS>
