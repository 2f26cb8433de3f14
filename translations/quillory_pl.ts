<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pl_PL" sourcelanguage="en">
<context>
    <name>Notice</name>
    <message>
        <source>Quillory cannot open its window</source>
        <extracomment>A notification&apos;s title when the main window cannot be shown; its body says why, in English.</extracomment>
        <translation>Quillory nie może otworzyć swojego okna</translation>
    </message>
    <message>
        <source>Import failed: %1</source>
        <extracomment>A notification once the import&apos;s window has gone: %1 is why, in the core&apos;s words.</extracomment>
        <translation>Import nie powiódł się: %1</translation>
    </message>
    <message numerus="yes">
        <source>Imported %n words</source>
        <extracomment>A notification once the import&apos;s window has gone: how many words the import added.</extracomment>
        <translation>
            <numerusform>Zaimportowano %n słowo</numerusform>
            <numerusform>Zaimportowano %n słowa</numerusform>
            <numerusform>Zaimportowano %n słów</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>, %n duplicates skipped</source>
        <extracomment>Follows the count of words imported when the list held words the book had already.</extracomment>
        <translation>
            <numerusform>, pominięto %n duplikat</numerusform>
            <numerusform>, pominięto %n duplikaty</numerusform>
            <numerusform>, pominięto %n duplikatów</numerusform>
        </translation>
    </message>
    <message>
        <source>The Quillory window closed unexpectedly</source>
        <extracomment>A notification when the window&apos;s own process crashed; its Open starts a new window. Its body says why, in English.</extracomment>
        <translation>Okno Quillory zostało nieoczekiwanie zamknięte</translation>
    </message>
</context>
<context>
    <name>Reminder</name>
    <message>
        <source>Open</source>
        <extracomment>A reminder&apos;s button: opens the word in the word book.</extracomment>
        <translation>Otwórz</translation>
    </message>
    <message>
        <source>Again</source>
        <extracomment>A reminder&apos;s grade: the word was not recalled; it comes back soon.</extracomment>
        <translation>Jeszcze raz</translation>
    </message>
    <message>
        <source>Good</source>
        <extracomment>A reminder&apos;s grade: the word was recalled.</extracomment>
        <translation>Dobrze</translation>
    </message>
    <message>
        <source>Show Meaning</source>
        <extracomment>A quiz reminder&apos;s button: shows the word&apos;s meaning.</extracomment>
        <translation>Pokaż znaczenie</translation>
    </message>
    <message>
        <source>Undo</source>
        <extracomment>The confirmation&apos;s button: takes the grade back.</extracomment>
        <translation>Cofnij</translation>
    </message>
    <message>
        <source>That grade was already taken back</source>
        <extracomment>What Undo says once its grade was taken back another way.</extracomment>
        <translation>Ta ocena została już cofnięta</translation>
    </message>
    <message>
        <source>Next: %1</source>
        <extracomment>The confirmation&apos;s second line: when the graded word is due again; %1 is &quot;today&quot;, &quot;tomorrow&quot;, &quot;in 3 days&quot; or the date.</extracomment>
        <translation>Następna powtórka: %1</translation>
    </message>
    <message>
        <source>today</source>
        <extracomment>The confirmation names when the graded word is due again: still today.</extracomment>
        <translation>dzisiaj</translation>
    </message>
    <message>
        <source>tomorrow</source>
        <extracomment>The confirmation names when the graded word is due again: tomorrow (the next learning day).</extracomment>
        <translation>jutro</translation>
    </message>
    <message numerus="yes">
        <source>in %n days</source>
        <extracomment>The confirmation names when the graded word is due again: in %n days (2 to 7).</extracomment>
        <translation>
            <numerusform>za %n dzień</numerusform>
            <numerusform>za %n dni</numerusform>
            <numerusform>za %n dni</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>StartFailure</name>
    <message>
        <source>Quillory cannot start</source>
        <extracomment>The title of the dialog (or notification) of a start that cannot go on.</extracomment>
        <translation>Nie można uruchomić Quillory</translation>
    </message>
    <message>
        <source>Quillory cannot open its word book.</source>
        <extracomment>The first line of the dialog when the word book cannot be opened.</extracomment>
        <translation>Quillory nie może otworzyć zeszytu słówek.</translation>
    </message>
    <message>
        <source>Quillory cannot start.</source>
        <extracomment>The first line of the dialog when anything else stops the start.</extracomment>
        <translation>Nie można uruchomić Quillory.</translation>
    </message>
</context>
<context>
    <name>Tray</name>
    <message>
        <source>Open</source>
        <extracomment>The tray menu&apos;s item that shows the main window.</extracomment>
        <translation>Otwórz</translation>
    </message>
    <message>
        <source>Quit</source>
        <extracomment>The tray menu&apos;s item that ends the program.</extracomment>
        <translation>Zakończ</translation>
    </message>
    <message>
        <source>Quillory</source>
        <extracomment>The tray icon&apos;s tooltip: the program&apos;s name, which stays as it is, and may say what it is.</extracomment>
        <translation>Quillory – trener słownictwa</translation>
    </message>
    <message>
        <source>No notification service is running: reminders cannot be shown</source>
        <extracomment>Said in the tray&apos;s tooltip when no notification server runs on the desktop.</extracomment>
        <translation>Nie działa żadna usługa powiadomień: nie można wyświetlać przypomnień</translation>
    </message>
</context>
<context>
    <name>Window</name>
    <message>
        <source>About Quillory</source>
        <extracomment>The About window&apos;s title.</extracomment>
        <translation>O programie Quillory</translation>
    </message>
    <message>
        <source>Export words</source>
        <extracomment>The title of the dialog that saves the exported words.</extracomment>
        <translation>Eksportuj słowa</translation>
    </message>
    <message>
        <source>CSV files (*.csv);;All files (*)</source>
        <extracomment>The save dialog&apos;s file types; the patterns in brackets stay as they are.</extracomment>
        <translation>Pliki CSV (*.csv);;Wszystkie pliki (*)</translation>
    </message>
    <message>
        <source>Import a flashcard deck</source>
        <extracomment>The title of the dialog that opens a flashcard deck to import.</extracomment>
        <translation>Importuj talię fiszek</translation>
    </message>
    <message>
        <source>Flashcard decks (*.apkg *.colpkg);;All files (*)</source>
        <extracomment>The open dialog&apos;s file types; the patterns in brackets stay as they are.</extracomment>
        <translation>Talie fiszek (*.apkg *.colpkg);;Wszystkie pliki (*)</translation>
    </message>
    <message>
        <source>Choose the folder to keep in step through</source>
        <extracomment>The title of the dialog that chooses the folder the word book is kept in step through (a folder a sync tool or a cloud drive keeps on every computer).</extracomment>
        <translation>Wybierz folder do synchronizacji</translation>
    </message>
</context>
</TS>
