<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU" sourcelanguage="en">
<context>
    <name>Notice</name>
    <message>
        <source>Quillory cannot open its window</source>
        <extracomment>A notification&apos;s title when the main window cannot be shown; its body says why, in English.</extracomment>
        <translation>Quillory не удаётся открыть окно</translation>
    </message>
    <message>
        <source>Import failed: %1</source>
        <extracomment>A notification once the import&apos;s window has gone: %1 is why, in the core&apos;s words.</extracomment>
        <translation>Не удалось импортировать: %1</translation>
    </message>
    <message numerus="yes">
        <source>Imported %n words</source>
        <extracomment>A notification once the import&apos;s window has gone: how many words the import added.</extracomment>
        <translation>
            <numerusform>Импортировано %n слово</numerusform>
            <numerusform>Импортировано %n слова</numerusform>
            <numerusform>Импортировано %n слов</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>, %n duplicates skipped</source>
        <extracomment>Follows the count of words imported when the list held words the book had already.</extracomment>
        <translation>
            <numerusform>, пропущен %n дубликат</numerusform>
            <numerusform>, пропущено %n дубликата</numerusform>
            <numerusform>, пропущено %n дубликатов</numerusform>
        </translation>
    </message>
    <message>
        <source>The Quillory window closed unexpectedly</source>
        <extracomment>A notification when the window&apos;s own process crashed; its Open starts a new window. Its body says why, in English.</extracomment>
        <translation>Окно Quillory неожиданно закрылось</translation>
    </message>
</context>
<context>
    <name>Reminder</name>
    <message>
        <source>Open</source>
        <extracomment>A reminder&apos;s button: opens the word in the word book.</extracomment>
        <translation>Открыть</translation>
    </message>
    <message>
        <source>Again</source>
        <extracomment>A reminder&apos;s grade: the word was not recalled; it comes back soon.</extracomment>
        <translation>Ещё раз</translation>
    </message>
    <message>
        <source>Good</source>
        <extracomment>A reminder&apos;s grade: the word was recalled.</extracomment>
        <translation>Хорошо</translation>
    </message>
    <message>
        <source>Show Meaning</source>
        <extracomment>A quiz reminder&apos;s button: shows the word&apos;s meaning.</extracomment>
        <translation>Показать значение</translation>
    </message>
    <message>
        <source>Undo</source>
        <extracomment>The confirmation&apos;s button: takes the grade back.</extracomment>
        <translation>Отменить</translation>
    </message>
    <message>
        <source>That grade was already taken back</source>
        <extracomment>What Undo says once its grade was taken back another way.</extracomment>
        <translation>Эта оценка уже отменена</translation>
    </message>
    <message>
        <source>Next: %1</source>
        <extracomment>The confirmation&apos;s second line: when the graded word is due again; %1 is &quot;today&quot;, &quot;tomorrow&quot;, &quot;in 3 days&quot; or the date.</extracomment>
        <translation>Следующее повторение: %1</translation>
    </message>
    <message>
        <source>today</source>
        <extracomment>The confirmation names when the graded word is due again: still today.</extracomment>
        <translation>сегодня</translation>
    </message>
    <message>
        <source>tomorrow</source>
        <extracomment>The confirmation names when the graded word is due again: tomorrow (the next learning day).</extracomment>
        <translation>завтра</translation>
    </message>
    <message numerus="yes">
        <source>in %n days</source>
        <extracomment>The confirmation names when the graded word is due again: in %n days (2 to 7).</extracomment>
        <translation>
            <numerusform>через %n день</numerusform>
            <numerusform>через %n дня</numerusform>
            <numerusform>через %n дней</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>StartFailure</name>
    <message>
        <source>Quillory cannot start</source>
        <extracomment>The title of the dialog (or notification) of a start that cannot go on.</extracomment>
        <translation>Не удаётся запустить Quillory</translation>
    </message>
    <message>
        <source>Quillory cannot open its word book.</source>
        <extracomment>The first line of the dialog when the word book cannot be opened.</extracomment>
        <translation>Quillory не может открыть словарь.</translation>
    </message>
    <message>
        <source>Quillory cannot start.</source>
        <extracomment>The first line of the dialog when anything else stops the start.</extracomment>
        <translation>Не удаётся запустить Quillory.</translation>
    </message>
</context>
<context>
    <name>Tray</name>
    <message>
        <source>Open</source>
        <extracomment>The tray menu&apos;s item that shows the main window.</extracomment>
        <translation>Открыть</translation>
    </message>
    <message>
        <source>Quit</source>
        <extracomment>The tray menu&apos;s item that ends the program.</extracomment>
        <translation>Выйти</translation>
    </message>
    <message>
        <source>Quillory</source>
        <extracomment>The tray icon&apos;s tooltip: the program&apos;s name, which stays as it is, and may say what it is.</extracomment>
        <translation>Quillory — тренажёр словарного запаса</translation>
    </message>
    <message>
        <source>No notification service is running: reminders cannot be shown</source>
        <extracomment>Said in the tray&apos;s tooltip when no notification server runs on the desktop.</extracomment>
        <translation>Служба уведомлений не запущена: напоминания не могут быть показаны</translation>
    </message>
</context>
<context>
    <name>Window</name>
    <message>
        <source>About Quillory</source>
        <extracomment>The About window&apos;s title.</extracomment>
        <translation>О программе Quillory</translation>
    </message>
    <message>
        <source>Export words</source>
        <extracomment>The title of the dialog that saves the exported words.</extracomment>
        <translation>Экспорт слов</translation>
    </message>
    <message>
        <source>CSV files (*.csv);;All files (*)</source>
        <extracomment>The save dialog&apos;s file types; the patterns in brackets stay as they are.</extracomment>
        <translation>Файлы CSV (*.csv);;Все файлы (*)</translation>
    </message>
    <message>
        <source>Import a flashcard deck</source>
        <extracomment>The title of the dialog that opens a flashcard deck to import.</extracomment>
        <translation>Импорт колоды карточек</translation>
    </message>
    <message>
        <source>Flashcard decks (*.apkg *.colpkg);;All files (*)</source>
        <extracomment>The open dialog&apos;s file types; the patterns in brackets stay as they are.</extracomment>
        <translation>Колоды карточек (*.apkg *.colpkg);;Все файлы (*)</translation>
    </message>
    <message>
        <source>Choose the folder to keep in step through</source>
        <extracomment>The title of the dialog that chooses the folder the word book is kept in step through (a folder a sync tool or a cloud drive keeps on every computer).</extracomment>
        <translation>Выбор папки для синхронизации</translation>
    </message>
</context>
</TS>
