<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it_IT" sourcelanguage="en">
<context>
    <name>Notice</name>
    <message>
        <source>Quillory cannot open its window</source>
        <extracomment>A notification&apos;s title when the main window cannot be shown; its body says why, in English.</extracomment>
        <translation>Quillory non riesce ad aprire la sua finestra</translation>
    </message>
    <message>
        <source>Import failed: %1</source>
        <extracomment>A notification once the import&apos;s window has gone: %1 is why, in the core&apos;s words.</extracomment>
        <translation>Importazione non riuscita: %1</translation>
    </message>
    <message numerus="yes">
        <source>Imported %n words</source>
        <extracomment>A notification once the import&apos;s window has gone: how many words the import added.</extracomment>
        <translation>
            <numerusform>%n parola importata</numerusform>
            <numerusform>%n parole importate</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>, %n duplicates skipped</source>
        <extracomment>Follows the count of words imported when the list held words the book had already.</extracomment>
        <translation>
            <numerusform>, %n doppione saltato</numerusform>
            <numerusform>, %n doppioni saltati</numerusform>
        </translation>
    </message>
    <message>
        <source>The Quillory window closed unexpectedly</source>
        <extracomment>A notification when the window&apos;s own process crashed; its Open starts a new window. Its body says why, in English.</extracomment>
        <translation>La finestra di Quillory si è chiusa inaspettatamente</translation>
    </message>
</context>
<context>
    <name>Reminder</name>
    <message>
        <source>Open</source>
        <extracomment>A reminder&apos;s button: opens the word in the word book.</extracomment>
        <translation>Apri</translation>
    </message>
    <message>
        <source>Again</source>
        <extracomment>A reminder&apos;s grade: the word was not recalled; it comes back soon.</extracomment>
        <translation>Ancora</translation>
    </message>
    <message>
        <source>Good</source>
        <extracomment>A reminder&apos;s grade: the word was recalled.</extracomment>
        <translation>Bene</translation>
    </message>
    <message>
        <source>Show Meaning</source>
        <extracomment>A quiz reminder&apos;s button: shows the word&apos;s meaning.</extracomment>
        <translation>Mostra significato</translation>
    </message>
    <message>
        <source>Undo</source>
        <extracomment>The confirmation&apos;s button: takes the grade back.</extracomment>
        <translation>Annulla</translation>
    </message>
    <message>
        <source>That grade was already taken back</source>
        <extracomment>What Undo says once its grade was taken back another way.</extracomment>
        <translation>Quella valutazione è già stata annullata</translation>
    </message>
    <message>
        <source>Next: %1</source>
        <extracomment>The confirmation&apos;s second line: when the graded word is due again; %1 is &quot;today&quot;, &quot;tomorrow&quot;, &quot;in 3 days&quot; or the date.</extracomment>
        <translation>Prossimo ripasso: %1</translation>
    </message>
    <message>
        <source>today</source>
        <extracomment>The confirmation names when the graded word is due again: still today.</extracomment>
        <translation>oggi</translation>
    </message>
    <message>
        <source>tomorrow</source>
        <extracomment>The confirmation names when the graded word is due again: tomorrow (the next learning day).</extracomment>
        <translation>domani</translation>
    </message>
    <message numerus="yes">
        <source>in %n days</source>
        <extracomment>The confirmation names when the graded word is due again: in %n days (2 to 7).</extracomment>
        <translation>
            <numerusform>tra %n giorno</numerusform>
            <numerusform>tra %n giorni</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>StartFailure</name>
    <message>
        <source>Quillory cannot start</source>
        <extracomment>The title of the dialog (or notification) of a start that cannot go on.</extracomment>
        <translation>Quillory non può avviarsi</translation>
    </message>
    <message>
        <source>Quillory cannot open its word book.</source>
        <extracomment>The first line of the dialog when the word book cannot be opened.</extracomment>
        <translation>Quillory non riesce ad aprire il suo quaderno di vocaboli.</translation>
    </message>
    <message>
        <source>Quillory cannot start.</source>
        <extracomment>The first line of the dialog when anything else stops the start.</extracomment>
        <translation>Quillory non può avviarsi.</translation>
    </message>
</context>
<context>
    <name>Tray</name>
    <message>
        <source>Open</source>
        <extracomment>The tray menu&apos;s item that shows the main window.</extracomment>
        <translation>Apri</translation>
    </message>
    <message>
        <source>Quit</source>
        <extracomment>The tray menu&apos;s item that ends the program.</extracomment>
        <translation>Esci</translation>
    </message>
    <message>
        <source>Quillory</source>
        <extracomment>The tray icon&apos;s tooltip: the program&apos;s name, which stays as it is, and may say what it is.</extracomment>
        <translation>Quillory – allenamento del vocabolario</translation>
    </message>
    <message>
        <source>No notification service is running: reminders cannot be shown</source>
        <extracomment>Said in the tray&apos;s tooltip when no notification server runs on the desktop.</extracomment>
        <translation>Nessun servizio di notifiche è attivo: i promemoria non possono essere mostrati</translation>
    </message>
</context>
<context>
    <name>Window</name>
    <message>
        <source>About Quillory</source>
        <extracomment>The About window&apos;s title.</extracomment>
        <translation>Informazioni su Quillory</translation>
    </message>
    <message>
        <source>Export words</source>
        <extracomment>The title of the dialog that saves the exported words.</extracomment>
        <translation>Esporta parole</translation>
    </message>
    <message>
        <source>CSV files (*.csv);;All files (*)</source>
        <extracomment>The save dialog&apos;s file types; the patterns in brackets stay as they are.</extracomment>
        <translation>File CSV (*.csv);;Tutti i file (*)</translation>
    </message>
    <message>
        <source>Import a flashcard deck</source>
        <extracomment>The title of the dialog that opens a flashcard deck to import.</extracomment>
        <translation>Importa un mazzo di schede</translation>
    </message>
    <message>
        <source>Flashcard decks (*.apkg *.colpkg);;All files (*)</source>
        <extracomment>The open dialog&apos;s file types; the patterns in brackets stay as they are.</extracomment>
        <translation>Mazzi di schede (*.apkg *.colpkg);;Tutti i file (*)</translation>
    </message>
    <message>
        <source>Choose the folder to keep in step through</source>
        <extracomment>The title of the dialog that chooses the folder the word book is kept in step through (a folder a sync tool or a cloud drive keeps on every computer).</extracomment>
        <translation>Scegli la cartella per sincronizzare</translation>
    </message>
</context>
</TS>
