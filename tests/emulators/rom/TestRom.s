; A tiny LoROM cartridge standing in for Valdrake in the emulator tests. At reset it
; stores known player values at the game's work-RAM addresses; every frame (in its
; NMI handler) it copies them to spare work RAM at $7E:1000 and counts the frame at
; $7E:100A. A state saved after an edited state was loaded therefore shows in the copy
; what the console's CPU read from the edited work RAM.
;
; Assembled with ca65 (cc65), linked by ld65 with TestRom.cfg. The cartridge's SRAM
; size is chosen at assembly time (-D SRAM_SIZE_CODE=n: 1024 << n bytes; 0 = none).

.p816
.smart -

.ifndef SRAM_SIZE_CODE
SRAM_SIZE_CODE = 0
.endif

; The values the game's addresses start with: Player 1 score 1234, lives 3, Player 2
; score 500, lives 2 (shown and saved), health $30 and $40.
P1_SCORE    = $1A9C
P1_LIVES    = $1AA0
P2_SCORE    = $1ADC
P2_LIVES    = $1AE0
P2_LIVES_SV = $03F6
P1_HEALTH   = $044A
P2_HEALTH   = $04BA
COPY        = $1000
FRAMES      = $100A

.segment "CODE"

reset:
    sei
    clc
    xce                 ; native mode
    rep #$10
    sep #$20
    .a8
    .i16
    ldx #$1FFF
    txs
    lda #$80
    sta $2100           ; forced blank
    stz $4200           ; no NMI while setting up
    phk
    plb                 ; data bank 0: $0000-$1FFF is work RAM $7E:0000-$1FFF

    ldx #$0000          ; clear the first 8 KiB of work RAM (stack included: not yet used)
@clear:
    stz $0000,x
    inx
    cpx #$1F00
    bne @clear

    lda #$34
    sta P1_SCORE
    lda #$12
    sta P1_SCORE+1
    lda #$03
    sta P1_LIVES
    lda #$00
    sta P2_SCORE
    lda #$05
    sta P2_SCORE+1
    lda #$02
    sta P2_LIVES
    sta P2_LIVES_SV
    lda #$30
    sta P1_HEALTH
    lda #$40
    sta P2_HEALTH

    lda #$80
    sta $4200           ; NMI at every vertical blank
@idle:
    wai
    bra @idle

nmi:
    rep #$30
    pha
    phx
    sep #$20
    .a8
    lda $4210           ; acknowledge the NMI
    lda P1_SCORE
    sta COPY+0
    lda P1_SCORE+1
    sta COPY+1
    lda P1_LIVES
    sta COPY+2
    lda P2_SCORE
    sta COPY+3
    lda P2_SCORE+1
    sta COPY+4
    lda P2_LIVES
    sta COPY+5
    lda P2_LIVES_SV
    sta COPY+6
    lda P1_HEALTH
    sta COPY+7
    lda P2_HEALTH
    sta COPY+8
    rep #$20
    .a16
    inc FRAMES
    plx
    pla
    rti

ignore:
    rti

.segment "HEADER"       ; $00:FFC0
    .byte "VALDRAKE TEST ROM    "   ; 21 characters
    .byte $20           ; LoROM, slow
    .if SRAM_SIZE_CODE = 0
    .byte $00           ; ROM only
    .else
    .byte $02           ; ROM, RAM and battery
    .endif
    .byte $05           ; 32 KiB of ROM
    .byte SRAM_SIZE_CODE
    .byte $01           ; North America
    .byte $33           ; licensee in the extended header
    .byte $00           ; version
    .word $FFFF         ; checksum complement, set by the build
    .word $0000         ; checksum, set by the build

.segment "VECTORS"      ; $00:FFE0
    .word 0, 0
    .word ignore        ; native COP
    .word ignore        ; native BRK
    .word ignore        ; native ABORT
    .word nmi           ; native NMI
    .word 0
    .word ignore        ; native IRQ
    .word 0, 0
    .word ignore        ; emulation COP
    .word 0
    .word ignore        ; emulation ABORT
    .word ignore        ; emulation NMI
    .word reset         ; emulation RESET
    .word ignore        ; emulation IRQ/BRK
