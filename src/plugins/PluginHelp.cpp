/*
 * Builds the plugin editor's help page as one fixed HTML text in Russian. The page covers how a
 * .jsvl operator plugin file is laid out: a comment header, then JavaScript after the first blank
 * line. It lists the request fields and external functions a script can use, and the response
 * properties the script sets. It then explains how the editor's test run behaves and how a plugin
 * is registered in Operators.ini and chosen for a phone in phones.ini.
 */
#include "PluginHelp.h"

// Takes no input and returns the same text on every call. Nothing in it is filled in at run time,
// so when the functions or fields of request, external or response change, this text must be
// updated by hand to stay accurate.
QString PluginHelpPage() {
    // The raw string literal with the HTML delimiter keeps quotes, backslashes and line breaks
    // exactly as written. The text must never contain the sequence that closes this literal, or
    // the string would end early. The sample script in the pre element is only shown to the reader
    // and is never run here. Its site address is a placeholder for a real login page.
    return QStringLiteral(R"HTML(<html><body style="font-family: sans-serif; font-size: 13px">
<h3>Как создавать и редактировать плагины</h3>
<p>Плагин оператора — текстовый файл с расширением <b>.jsvl</b>: заголовок из строк-комментариев
и после первой пустой строки текст программы на JavaScript. Заголовок заполняется полями в
верхней части окна: полное и краткое название (краткое — 3–5 букв или цифр, по нему телефоны
выбирают оператора), версия, автор, иконка 16&nbsp;x&nbsp;16 и описание.</p>

<h4>Что получает программа плагина</h4>
<ul>
<li><code>request.loginValue</code>, <code>request.passwValue</code> — логин и пароль телефона
(при тесте — из полей «Логин» и «Пароль» этого окна);</li>
<li><code>request.infoWindowVisible</code> — открыто ли окно с информацией о телефонах;</li>
<li><code>request.lastRequest</code> — время прошлого запроса, «ггггММддччммсс»;</li>
<li><code>document</code> — страница, которую сейчас показывает браузер (после переходов — новая).</li>
</ul>

<h4>Функции external</h4>
<table border="1" cellpadding="3" style="border-collapse: collapse; font-size: 12px">
<tr><td><code>Navigate(адрес, [тело POST], [заголовки])</code></td><td>открыть страницу</td></tr>
<tr><td><code>WaitBrowser([секунды])</code></td><td>дождаться загрузки страницы; false — не дождались</td></tr>
<tr><td><code>Sleep(мс)</code></td><td>подождать</td></tr>
<tr><td><code>Location()</code>, <code>Source()</code></td><td>адрес и текст последней загруженной страницы</td></tr>
<tr><td><code>outerHTML()</code>, <code>innerText()</code></td><td>HTML и текст текущей страницы</td></tr>
<tr><td><code>getXmlHttp()</code></td><td>запрос к сайту с cookies браузера (open, setRequestHeader, send)</td></tr>
<tr><td><code>ShowMessage(html, [ширина], [высота], [x], [y])</code></td><td>показать сообщение</td></tr>
<tr><td><code>SetTimeOut(секунды)</code>, <code>TimeOut()</code>, <code>Canceled()</code></td><td>время на запрос, истекло ли оно, остановлен ли запрос</td></tr>
<tr><td><code>userAgent(текст)</code>, <code>EnableFrames([да/нет])</code></td><td>агент браузера, загрузка фреймов</td></tr>
<tr><td><code>Utf8ToAnsi</code>, <code>AnsiToUtf8</code>, <code>SaveStrToLogFile</code>, <code>IsDebugMode()</code></td><td>перекодировка, запись в файл PluginSaveToLogFile.txt, идёт ли тест из этого окна</td></tr>
</table>

<h4>Что возвращает плагин</h4>
<p>Свойства объекта <code>response</code>: <code>Balance</code>, <code>TarifPlan</code>,
<code>UserName</code>, <code>Min</code>, <code>SMS</code>, <code>Internet</code>,
<code>BlockStatus</code>, <code>TurnOffStr</code>, <code>LicSchet</code>, <code>KreditLimit</code>,
<code>ErrorMsg</code> (текст ошибки, например «Неверный пароль») и другие. Страницы для
просмотра — в массив <code>response.pages</code>.</p>
<pre style="background: #f4f4f4; padding: 6px">external.Navigate("https://cabinet.example.ru/login");
if (external.WaitBrowser(60)) {
    document.getElementById("login").value = request.loginValue;
    document.getElementById("password").value = request.passwValue;
    document.getElementById("loginForm").submit();
    external.WaitBrowser(60);
    response.Balance = document.getElementById("balance").innerText;
}</pre>

<h4>Тест</h4>
<p>«Выполнить» (Ctrl+Enter, F9, F5) выполняет весь текст с чистыми объектами
<code>request</code> и <code>response</code> и показывает отчёт. Если в тексте выделен
фрагмент, выполняется только он, а переменные прошлых запусков сохраняются — так удобно
проверять программу по шагам. Строка команды под текстом выполняет одну команду в том же
окружении (<code>alert(…)</code> показывает значение). Повторное нажатие останавливает тест.</p>

<h4>Подключение</h4>
<p>Сохраните плагин в рабочую папку программы и добавьте его в список операторов-плагинов
(файл «Operators.ini»: раздел <code>[Operator_0]</code> с ключами <code>Name</code>,
<code>Path</code> и <code>ShortName</code>). Затем выберите для телефона оператора с кратким
названием плагина (<code>Region=</code> в «phones.ini»). Образец плагина лежит в папке
<code>samples/plugins</code>.</p>
</body></html>)HTML");
}
