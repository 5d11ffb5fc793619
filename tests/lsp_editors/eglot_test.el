;;; eglot_test.el --- Emacs's eglot against vesk-lsp  -*- lexical-binding: t -*-
;; A script with an error gets its diagnostic at its place through flymake,
;; then hover, definition, rename and formatting. Run with
;;   emacs --batch -l eglot_test.el
;; and VESK_LSP, VESK_SCRIPT and VESK_RESULTS in the environment; each check
;; writes a line "ok NAME" or "FAIL NAME: WHY" to the results, and the last
;; line is "done".

(require 'package)
(package-initialize)
(require 'eglot)
(require 'flymake)

(defvar vesk-results nil)
(defun vesk-record (name ok why)
  (push (if ok (format "ok %s" name) (format "FAIL %s: %S" name why)) vesk-results))
(defun vesk-finish ()
  (with-temp-file (getenv "VESK_RESULTS")
    (dolist (line (reverse vesk-results)) (insert line "\n"))
    (insert "done\n"))
  (kill-emacs 0))

;; Each wait ends when its condition holds; the limit only ends a hang.
(defun vesk-wait (condition)
  (let ((end (+ (float-time) 30)))
    (while (and (not (funcall condition)) (< (float-time) end))
      (accept-process-output nil 0.05))
    (funcall condition)))

(define-derived-mode vesk-mode prog-mode "Vesk")
(add-to-list 'eglot-server-programs `(vesk-mode . (,(getenv "VESK_LSP"))))
;; The script's folder is its project.
(add-hook 'project-find-functions (lambda (dir) (cons 'transient dir)))
(setq eglot-sync-connect t)

(condition-case failure
    (progn
      (find-file (getenv "VESK_SCRIPT"))
      (vesk-mode)
      (eglot '(vesk-mode) (project-current) 'eglot-lsp-server (list (getenv "VESK_LSP")) "vesk")
      (vesk-wait (lambda () (eglot-current-server)))
      (let ((server (eglot-current-server)))
        (vesk-record "connect" server "no server")
        (vesk-wait (lambda () (flymake-diagnostics)))
        (let* ((diagnostic (car (flymake-diagnostics)))
               (place (and diagnostic (flymake-diagnostic-beg diagnostic))))
          (vesk-record "diagnostic"
                       (and diagnostic
                            (string-match-p "ParseError \\[3\\]\\[SEMICOLON\\]: Expect expression"
                                            (flymake-diagnostic-text diagnostic))
                            (= (line-number-at-pos place) 3)
                            (= (save-excursion (goto-char place) (current-column)) 7))
                       (and diagnostic (list (flymake-diagnostic-text diagnostic) place))))
        (goto-char (point-min))
        (forward-line 1)
        (forward-char 7)
        (let ((hover (jsonrpc-request server :textDocument/hover
                                      (eglot--TextDocumentPositionParams))))
          (vesk-record "hover"
                       (equal (plist-get (plist-get hover :contents) :value) "var total=1;")
                       hover))
        (let ((definition (jsonrpc-request server :textDocument/definition
                                           (eglot--TextDocumentPositionParams))))
          (let ((start (plist-get (plist-get definition :range) :start)))
            (vesk-record "definition"
                         (and (equal (plist-get start :line) 0)
                              (equal (plist-get start :character) 4))
                         definition)))
        (eglot-rename "sum")
        (vesk-record "rename"
                     (equal (buffer-substring-no-properties (point-min) (point-max))
                            "var sum=1;\nprint sum  +2;\nprint (;\n")
                     (buffer-string))
        ;; Mend the error, wait for flymake to clear it, then format.
        (goto-char (point-max))
        (forward-line -1)
        (delete-region (point) (line-end-position))
        (insert "print (1);")
        (vesk-wait (lambda () (null (flymake-diagnostics))))
        (vesk-record "diagnostics cleared" (null (flymake-diagnostics)) (flymake-diagnostics))
        (eglot-format-buffer)
        (vesk-record "format"
                     (equal (buffer-substring-no-properties (point-min) (point-max))
                            "var sum = 1;\nprint sum + 2;\nprint (1);\n")
                     (buffer-string))
        (set-buffer-modified-p nil)
        (eglot-shutdown server)))
  (error (vesk-record "eglot" nil failure)))
(vesk-finish)
